// A kernel driver's session with the bus driver: the session block shared
// with it, opened through the bus driver's call entry.
#pragma once
#include <atomic>
#include <cstddef>
#include <optional>

#include "DriverProtocol.h"
#include "wdm.h"
#include "zelq/counted.h"

namespace busclient {

inline constexpr ULONG kBusClientPoolTag = ZelqPoolTag("ZELQ");

// The call entry of the bus driver, or null when it cannot be had.
KernelBusEntry CtlGetKernelEntry();

// What a callback was registered as: the one function type records may call
// it through.
enum class CallbackKind : uint32_t { Period, Notify, Shape2, Position, Shape4 };

// The kind a record of this type calls; none for a type that calls nothing.
inline std::optional<CallbackKind> KindOfRecord(ULONG type) {
  switch (type) {
    case RecordPeriod:
    case RecordPeriod8:
      return CallbackKind::Period;
    case RecordNotify:
      return CallbackKind::Notify;
    case RecordShape2:
      return CallbackKind::Shape2;
    case RecordPosition:
    case RecordPosition9:
      return CallbackKind::Position;
    case RecordShape4:
      return CallbackKind::Shape4;
    default:
      return std::nullopt;
  }
}

class KernelModeApiSession : private zelq::RefCounted {
 public:
  // Allocates the block and starts the session; IsNotRunning tells whether
  // that worked.
  KernelModeApiSession();
  // Ends the session (once) and frees the block.
  virtual ~KernelModeApiSession();

  virtual BOOLEAN IsNotRunning() const { return !open_; }
  // One record from the bus driver; the answer goes back to it.
  virtual ULONG Dispatch(ULONG type, const UCHAR* payload) = 0;

  // Calls the entry with the block, the three values and a zero; the answer.
  ULONG Send(ULONG request, ULONG64 value, ULONG64 argument);
  // The session's cookie; 0 when the session is not open.
  ULONG64 QuerySession();

  // The session from the bus driver's side: taken, and from then on no
  // record arrives. Derived destructors call it first.
  void End();

  // Shared use: a sender holds a reference while it calls the entry, so a
  // session destroyed meanwhile lives until the last call returns.
  void AddRef() { Retain(); }
  void Release() { Drop(); }

  // Non-paged pool, tag "ZELQ"; null when the pool is exhausted.
  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p);

  // The callbacks this driver registered through the session, each with its
  // kind. A record names its callback by address, and only these are ever
  // called, and only by records of their kind: a record naming anything else,
  // or a callback of another kind, is dropped, whatever its payload says.
  // Repeats are kept once; past kMostCallbacks the oldest gives way.
  //
  // Remember takes a lock; Registered runs with every record and takes
  // none: it reads a slot by its version, so it never pairs one callback's
  // function with another's context, and finds the slot through a hint kept
  // per function and context, so a driver's callbacks are each one look.
  void Remember(const CallbackDescriptor& callback, CallbackKind kind);
  bool Registered(ULONG64 function, ULONG64 context, CallbackKind kind);
  static constexpr size_t kMostCallbacks = 64;

  // The routine at byte 8 of the block.
  static ULONG SessionKernelRoutine(void* block, ULONG type, const UCHAR* payload);

 protected:
  UCHAR* block_ = nullptr;
  bool open_ = false;

 protected:
  // Registered, inline in this library's own dispatch (defined there).
  inline bool Known(ULONG64 function, ULONG64 context, CallbackKind kind);

 private:
  struct KnownCallback {
    std::atomic<uint32_t> version{0};  // odd while the slot is rewritten
    std::atomic<uint64_t> function{0};
    std::atomic<uint64_t> context{0};
    std::atomic<uint32_t> kind{0};
  };

  KSPIN_LOCK callbacksLock_ = 0;
  KnownCallback callbacks_[kMostCallbacks];
  std::atomic<size_t> callbackCount_{0};
  size_t oldestCallback_ = 0;
  // The slot a callback was last found in, by the hash of its words.
  std::atomic<uint8_t> hints_[kMostCallbacks] = {};
};

// Delivers records to the callbacks their descriptors name.
class Audio_KernelModeApiSession : public KernelModeApiSession {
 public:
  ~Audio_KernelModeApiSession() override { End(); }
  // The callback's answer; 1 for a type that calls nothing or a callback
  // that was never registered for that type.
  ULONG Dispatch(ULONG type, const UCHAR* payload) override;
};

// The layout both sides of the block rely on.
inline constexpr size_t kSessionBlockSize = sizeof(SessionBlock);
inline constexpr size_t kSessionSelfOffset = offsetof(SessionBlock, self);
inline constexpr size_t kSessionOwnerOffset = offsetof(SessionBlock, session);
static_assert(kSessionBlockSize == 151068);
static_assert(kSessionSelfOffset == 151044 && kSessionOwnerOffset == 151052);
static_assert(kKernelEntryOffset == 0 && kKernelRoutineOffset == 8);
// The CtlQuerySession answer: the cookie sits unaligned at byte 127.
inline constexpr size_t kQuerySessionSize = sizeof(DriverRecord);
static_assert(kQuerySessionSize == 151 && kRecordCookieOffset == 127);

}  // namespace busclient
