// A device's caller in another process, as a serving process sees it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "device_wire.h"
#include "zelq/device.h"

namespace zelq {

// Our duplicates of a caller's event descriptors, by handle value. A cached
// duplicate is used only while it still is the file the caller's descriptor
// names: the caller may close an event and get the same value for a new one.
class EventDescriptorCache {
 public:
  EventDescriptorCache() = default;
  ~EventDescriptorCache() { Clear(); }
  EventDescriptorCache(const EventDescriptorCache&) = delete;
  EventDescriptorCache& operator=(const EventDescriptorCache&) = delete;

  // Our descriptor for the caller's non-blocking eventfd `fd`, or -1 for any
  // other kind of descriptor or none. Owned by the cache.
  int Get(pid_t pid, int pidfd, int fd);
  void Clear();

 private:
  static constexpr size_t kLimit = 64;
  std::unordered_map<int, int> fds_;  // the caller's descriptor -> ours
};

// Reaches the caller through a pidfd, so a recycled pid can never redirect an
// access to another process. Thread-safe; every call is false once the caller
// has gone or Detach has run.
class RemoteCaller : public DeviceCaller {
 public:
  // The caller at the other end of a connected socket; null when it cannot be
  // identified.
  static std::shared_ptr<RemoteCaller> ForPeer(int socket, pid_t pid);
  RemoteCaller(pid_t pid, int pidfd);
  ~RemoteCaller() override;

  bool ReadMemory(uint64_t address, void* to, size_t size) override;
  bool ReadMemoryUnconfirmed(uint64_t address, void* to, size_t size) override;
  bool WriteMemory(uint64_t address, const void* from, size_t size) override;
  bool WriteMemoryList(const Span* spans, size_t count) override;
  bool SignalEvent(uint64_t eventHandle) override;
  // Our own duplicate of the event, set with one write.
  std::unique_ptr<KeptEvent> KeepEvent(uint64_t eventHandle) override;
  bool QueueApc(uint64_t, uint64_t, uint64_t) override { return false; }
  uint32_t ProcessId() const override { return static_cast<uint32_t>(pid_); }

  // The connection has ended: let go of the process.
  void Detach();

  // The buffers of the request this thread serves for the caller, as they
  // travel on the wire: reads within the parts that came with it are
  // answered from them, and writes into a small output buffer are kept to go
  // back with the reply (one contiguous run; others go to the caller).
  struct Carried {
    const RemoteCaller* caller;
    const wire::Part* parts;
    size_t partCount;
    uint64_t out;
    uint8_t* output;
    size_t outSize;  // 0: not carried
    size_t from = 0;
    size_t to = 0;             // the run written: [from, to)
    bool unconfirmed = false;  // a read reached into the caller without a life check
  };
  class CarryScope {
   public:
    explicit CarryScope(Carried* carried);
    ~CarryScope();
  };

 private:
  bool Alive() const;  // with lifetime_ held
  bool FromParts(uint64_t address, void* to, size_t size) const;
  bool TakeWrite(uint64_t address, const void* from, size_t size) const;
  bool Transfer(bool write, uint64_t address, void* local, size_t size, bool confirm = true);

  const pid_t pid_;
  std::shared_mutex lifetime_;
  int pidfd_;  // -1 once detached
  std::mutex eventsLock_;
  EventDescriptorCache events_;
};

}  // namespace zelq
