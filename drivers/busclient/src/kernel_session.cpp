/*
 * Opens, serves and ends a driver's session with the bus driver over one pool block that both
 * sides share. The constructor fills the block before it sends the start request; requests then
 * leave through Send, and records come in through SessionKernelRoutine, which finds the owning
 * session in the block and hands it the record. Dispatch lets a record through only if Remember
 * has stored its function, context and kind. Writers serialize on a spin lock, while readers take
 * no lock and rely on each slot's version.
 */
#include "busclient/kernel_session.h"

#include <cstring>

#include "RecordDispatch.h"

namespace busclient {

namespace {

template <class T>
void Put(UCHAR* block, size_t offset, T value) {
  std::memcpy(block + offset, &value, sizeof value);
}

template <class T>
T Get(const UCHAR* block, size_t offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

uint64_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Whether a slot holds the callback, read between two equal even versions.
template <class Slot>
[[gnu::always_inline]] inline bool Holds(const Slot& k, ULONG64 function, ULONG64 context, uint32_t kind) {
  // One rewrite takes a version from 4 through 5 to 6: a reader that starts at 4 and ends at 5 or
  // 6 rejects the slot, and one that starts at 5 leaves at once.
  const uint32_t version = k.version.load(std::memory_order_acquire);
  if (version & 1) return false;
  const bool same = k.function.load(std::memory_order_acquire) == function &&
                    k.context.load(std::memory_order_acquire) == context &&
                    k.kind.load(std::memory_order_acquire) == kind;
  return same && k.version.load(std::memory_order_relaxed) == version;
}

size_t HintOf(ULONG64 function, ULONG64 context, uint32_t kind, size_t slots) {
  // One multiply: a callback that shares another's hint is still found, by the scan.
  const uint64_t mixed = (function ^ context ^ kind) * 0xBF58476D1CE4E5B9ull;
  // The shift keeps the top six bits, 0 to 63, so with 64 slots the remainder changes nothing; it
  // matters only for a smaller table.
  return static_cast<size_t>(mixed >> 58) % slots;
}

}  // namespace

void* KernelModeApiSession::operator new(size_t bytes) noexcept {
  return ExAllocatePoolWithTag(NonPagedPool, bytes, kBusClientPoolTag);
}

void KernelModeApiSession::operator delete(void* p) {
  if (p) ExFreePoolWithTag(p, kBusClientPoolTag);
}

KernelModeApiSession::KernelModeApiSession() {
  KeInitializeSpinLock(&callbacksLock_);
  block_ = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, kSessionBlockSize, kBusClientPoolTag));
  if (!block_) return;
  RtlZeroMemory(block_, kSessionBlockSize);
  Put(block_, kSessionSelfOffset, Address(block_));
  Put(block_, kSessionOwnerOffset, Address(this));
  Put(block_, kKernelRoutineOffset, Address(reinterpret_cast<const void*>(&SessionKernelRoutine)));
  KernelBusEntry entry = CtlGetKernelEntry();
  if (!entry) return;
  Put(block_, kKernelEntryOffset, Address(reinterpret_cast<const void*>(entry)));
  // The block must be complete by now, since the entry receives its address here. A 0 answer
  // leaves the session not running, and the destructor still frees the block.
  open_ = Send(CtlStartSession, 0, kKernelSessionMark) != 0;
}

KernelModeApiSession::~KernelModeApiSession() {
  End();
  if (block_) ExFreePoolWithTag(block_, kBusClientPoolTag);
}

void KernelModeApiSession::End() {
  if (!open_) return;
  // Cleared first, so the base destructor's End does nothing after a derived one's. A derived
  // destructor has to end the session itself, because Dispatch is pure virtual once only the base
  // part is left.
  open_ = false;
  Send(CtlEndSession, 0, 0);
}

ULONG KernelModeApiSession::Send(ULONG request, ULONG64 value, ULONG64 argument) {
  if (!block_) return 0;
  auto entry = reinterpret_cast<KernelBusEntry>(static_cast<uintptr_t>(Get<uint64_t>(block_, kKernelEntryOffset)));
  return entry ? entry(block_, request, value, argument, 0) : 0;
}

ULONG64 KernelModeApiSession::QuerySession() {
  if (!open_) return 0;
  // Zeroed so that an unanswered query yields cookie 0.
  UCHAR answer[kQuerySessionSize] = {};
  Send(CtlQuerySession, 0, Address(answer));
  return Get<uint64_t>(answer, kRecordCookieOffset);
}

void KernelModeApiSession::Remember(const CallbackDescriptor& callback, CallbackKind kind) {
  if (callback.function == 0) return;
  const auto kindWord = static_cast<uint32_t>(kind);
  KIRQL old;
  KeAcquireSpinLock(&callbacksLock_, &old);
  const size_t count = callbackCount_.load(std::memory_order_relaxed);
  bool known = false;
  for (size_t i = 0; i < count && !known; ++i)
    known = callbacks_[i].function.load(std::memory_order_relaxed) == callback.function &&
            callbacks_[i].context.load(std::memory_order_relaxed) == callback.context &&
            callbacks_[i].kind.load(std::memory_order_relaxed) == kindWord;
  if (!known) {
    size_t slot = count;
    if (count == kMostCallbacks) {
      // A full table is overwritten in turn: the 65th distinct callback takes slot 0, the 66th
      // slot 1, and after slot 63 it starts over.
      slot = oldestCallback_;
      oldestCallback_ = (oldestCallback_ + 1) % kMostCallbacks;
    }
    // Odd first, then the words, then even again: a reader that saw any
    // new word sees the version move and does not trust the slot.
    KnownCallback& k = callbacks_[slot];
    const uint32_t version = k.version.load(std::memory_order_relaxed);
    k.version.store(version + 1, std::memory_order_relaxed);
    k.function.store(callback.function, std::memory_order_release);
    k.context.store(callback.context, std::memory_order_release);
    k.kind.store(kindWord, std::memory_order_release);
    k.version.store(version + 2, std::memory_order_release);
    // Published after the slot's words, so a reader that sees the new count can read them too.
    // Replacing a slot leaves the count at 64.
    if (slot == count) callbackCount_.store(count + 1, std::memory_order_release);
  }
  KeReleaseSpinLock(&callbacksLock_, old);
}

// Inline where records are dispatched: a call would cost each period more
// than the look itself.
[[gnu::always_inline]] bool KernelModeApiSession::Known(ULONG64 function, ULONG64 context, CallbackKind kind) {
  const auto kindWord = static_cast<uint32_t>(kind);
  const size_t count = callbackCount_.load(std::memory_order_acquire);
  std::atomic<uint8_t>& hint = hints_[HintOf(function, context, kindWord, kMostCallbacks)];
  const size_t guess = hint.load(std::memory_order_relaxed);
  // A hint starts at 0 and can go stale, so the slot it points to is compared in full before it
  // counts.
  if (guess < count && Holds(callbacks_[guess], function, context, kindWord)) return true;
  for (size_t i = 0; i < count; ++i) {
    if (Holds(callbacks_[i], function, context, kindWord)) {
      hint.store(static_cast<uint8_t>(i), std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

bool KernelModeApiSession::Registered(ULONG64 function, ULONG64 context, CallbackKind kind) {
  return Known(function, context, kind);
}

ULONG KernelModeApiSession::SessionKernelRoutine(void* block, ULONG type, const UCHAR* payload) {
  auto* owner = reinterpret_cast<KernelModeApiSession*>(
      static_cast<uintptr_t>(Get<uint64_t>(static_cast<const UCHAR*>(block), kSessionOwnerOffset)));
  return owner->Dispatch(type, payload);
}

ULONG Audio_KernelModeApiSession::Dispatch(ULONG type, const UCHAR* payload) {
  uint32_t answer = 1;
  const std::optional<CallbackKind> kind = KindOfRecord(type);
  // The payload starts with the function at byte 0 and the context at byte 8. The kind is tested
  // before it is dereferenced.
  if (!payload || !kind || !Known(Get<uint64_t>(payload, 0), Get<uint64_t>(payload, 8), *kind)) return answer;
  DispatchRecord(type, payload, &answer);
  return answer;
}

}  // namespace busclient
