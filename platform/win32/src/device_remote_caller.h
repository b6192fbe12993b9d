// A device's caller in another process, as a serving process sees it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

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
  RemoteCaller(pid_t pid, int pidfd, int memfd = -1);
  ~RemoteCaller() override;

  bool ReadMemory(uint64_t address, void* to, size_t size) override;
  bool WriteMemory(uint64_t address, const void* from, size_t size) override;
  bool WriteMemoryList(const Span* spans, size_t count) override;
  bool SignalEvent(uint64_t eventHandle) override;
  bool QueueApc(uint64_t threadHandle, uint64_t routine, uint64_t parameter) override { return false; }
  uint32_t ProcessId() const override { return static_cast<uint32_t>(pid_); }

  // The connection has ended: let go of the process.
  void Detach();

 private:
  bool Alive() const;  // with lifetime_ held
  bool Transfer(bool write, uint64_t address, void* local, size_t size);

  const pid_t pid_;
  std::shared_mutex lifetime_;
  int pidfd_;  // -1 once detached
  // The caller's memory file, opened while it was known to be the caller:
  // it reads that process's memory and no successor's, in one call. -1 when
  // it could not be had.
  int memfd_;
  std::mutex eventsLock_;
  EventDescriptorCache events_;
};

}  // namespace zelq
