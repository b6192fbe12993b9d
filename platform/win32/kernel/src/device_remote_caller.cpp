/*
 * Lets a process that serves a device read and write its client's memory and set its client's
 * events. Reads are tried first against the parts that came with the request, and writes against
 * the reply's output buffer; the rest goes through process_vm_readv and process_vm_writev. A
 * thread-local pointer, set by CarryScope, ties the request being served to these calls. Work on
 * the client process holds lifetime_ shared, Detach takes it exclusively, and polling the pidfd
 * tells whether the pid is still the client's.
 */
#include "device_remote_caller.h"

#include <fcntl.h>
#include <linux/kcmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "zelq/handles.h"

#ifndef SO_PEERPIDFD
// For headers that lack the option; where the kernel lacks it too, getsockopt fails and ForPeer
// goes by pid.
#define SO_PEERPIDFD 77
#endif

namespace zelq {
namespace {

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdGetfd(int pidfd, int fd) { return static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, fd, 0)); }

bool IsNonBlockingEventfd(int fd) {
  char link[64];
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // readlink adds no terminator, so a byte is kept for it.
  ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
  if (n <= 0) return false;
  link[n] = 0;
  // A blocking one could stall the thread that signals it.
  int flags = fcntl(fd, F_GETFL);
  return strcmp(link, "anon_inode:[eventfd]") == 0 && flags >= 0 && (flags & O_NONBLOCK) != 0;
}

bool SameFile(pid_t pid, int theirs, int ours) {
  // An error, such as a descriptor the caller has closed, counts as a different file.
  return syscall(SYS_kcmp, pid, getpid(), KCMP_FILE, theirs, ours) == 0;
}

thread_local RemoteCaller::Carried* t_carried = nullptr;

}  // namespace

RemoteCaller::CarryScope::CarryScope(Carried* carried) { t_carried = carried; }
// Resets to null instead of restoring an outer value, so scopes must not be nested on a thread.
RemoteCaller::CarryScope::~CarryScope() { t_carried = nullptr; }

bool RemoteCaller::TakeWrite(uint64_t address, const void* from, size_t size) const {
  Carried* c = t_carried;
  // Testing size first keeps the subtraction from wrapping. With outSize 16, 4 bytes at offset 12
  // fit (12 <= 16 - 4), at offset 13 they don't.
  if (!c || c->caller != this || c->outSize == 0 || address < c->out || size > c->outSize ||
      address - c->out > c->outSize - size)
    return false;
  size_t at = static_cast<size_t>(address - c->out);
  // With the run [4, 8), a write at 8 extends it, but one at 9 is refused: the reply would carry
  // byte 8, which nobody wrote.
  if (c->to > c->from && (at > c->to || at + size < c->from)) return false;  // would leave a gap
  std::memcpy(c->output + at, from, size);
  c->from = c->to > c->from ? std::min(c->from, at) : at;
  c->to = std::max(c->to, at + size);
  return true;
}

int EventDescriptorCache::Get(pid_t pid, int pidfd, int fd) {
  if (auto it = fds_.find(fd); it != fds_.end()) {
    if (SameFile(pid, fd, it->second)) return it->second;
    close(it->second);
    fds_.erase(it);
  }
  int ours = PidfdGetfd(pidfd, fd);
  if (ours < 0) return -1;
  if (!IsNonBlockingEventfd(ours)) {
    close(ours);
    return -1;
  }
  // Clearing closes descriptors returned earlier, so a result is good only until the next call;
  // eventsLock_ must cover its use.
  if (fds_.size() >= kLimit) Clear();
  fds_[fd] = ours;
  return ours;
}

void EventDescriptorCache::Clear() {
  for (auto& [theirs, ours] : fds_) close(ours);
  fds_.clear();
}

std::shared_ptr<RemoteCaller> RemoteCaller::ForPeer(int socket, pid_t pid) {
  int pidfd = -1;
  socklen_t len = sizeof pidfd;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &len) != 0 || len != sizeof pidfd) {
    // Older kernels: open it by pid, then make sure the peer still holds its
    // end, so the pid cannot have been handed to another process meanwhile.
    pidfd = PidfdOpen(pid);
    if (pidfd < 0) return nullptr;
    pollfd p{socket, POLLRDHUP, 0};
    // Zero means no hang-up is pending; a poll error is refused as well.
    if (poll(&p, 1, 0) != 0) {
      close(pidfd);
      return nullptr;
    }
  }
  return std::make_shared<RemoteCaller>(pid, pidfd);
}

// Takes ownership of pidfd, which Detach closes.
RemoteCaller::RemoteCaller(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

RemoteCaller::~RemoteCaller() { Detach(); }

void RemoteCaller::Detach() {
  // Waits for accesses in progress, so the pidfd isn't closed, and its number reused, under them.
  std::unique_lock<std::shared_mutex> g(lifetime_);
  if (pidfd_ < 0) return;
  close(pidfd_);
  pidfd_ = -1;
  std::lock_guard<std::mutex> e(eventsLock_);
  events_.Clear();
}

bool RemoteCaller::Alive() const {
  if (pidfd_ < 0) return false;
  pollfd p{pidfd_, POLLIN, 0};  // readable once the process has exited
  return poll(&p, 1, 0) == 0;
}

bool RemoteCaller::Transfer(bool write, uint64_t address, void* local, size_t size, bool confirm) {
  if (size == 0) return true;
  std::shared_lock<std::shared_mutex> g(lifetime_);
  // A process alive after the read was alive during it, so the pid was its:
  // the check after a read is the one that counts.
  if (pidfd_ < 0 || (write && !Alive())) return false;
  auto* at = static_cast<char*>(local);
  while (size > 0) {
    iovec mine{at, size};
    iovec theirs{reinterpret_cast<void*>(address), size};
    ssize_t n =
        write ? process_vm_writev(pid_, &mine, 1, &theirs, 1, 0) : process_vm_readv(pid_, &mine, 1, &theirs, 1, 0);
    // A failure can leave earlier rounds' bytes already copied.
    if (n <= 0) return false;
    at += n;
    address += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  // What was read must have come from the caller, not from a successor.
  return !confirm || Alive();
}

bool RemoteCaller::FromParts(uint64_t address, void* to, size_t size) const {
  Carried* c = t_carried;
  if (!c || c->caller != this) return false;
  for (size_t i = 0; i < c->partCount; ++i) {
    const wire::Part& p = c->parts[i];
    // The range must lie within a single part; one that spans two is read from the caller.
    if (address >= p.address && size <= p.size && address - p.address <= p.size - size) {
      std::memcpy(to, p.bytes + (address - p.address), size);
      return true;
    }
  }
  return false;
}

// What came with the request came from the caller over its own connection:
// no life check is needed for it.
bool RemoteCaller::ReadMemory(uint64_t address, void* to, size_t size) {
  if (size == 0) return true;
  Carried* c = t_carried && t_carried->caller == this ? t_carried : nullptr;
  if (FromParts(address, to, size)) {
    if (!c || !c->unconfirmed) return true;
    // This read confirms one made earlier.
    std::shared_lock<std::shared_mutex> g(lifetime_);
    // One check here covers the earlier unconfirmed reads too: a process alive now was alive
    // during them.
    if (!Alive()) return false;
    c->unconfirmed = false;
    return true;
  }
  if (!Transfer(false, address, to, size)) return false;
  if (c) c->unconfirmed = false;
  return true;
}

bool RemoteCaller::ReadMemoryUnconfirmed(uint64_t address, void* to, size_t size) {
  if (size == 0 || FromParts(address, to, size)) return true;
  // Set before the transfer, so the mark stays even if that fails; a later successful ReadMemory
  // of nonzero size clears it.
  if (Carried* c = t_carried; c && c->caller == this) c->unconfirmed = true;
  return Transfer(false, address, to, size, false);
}

bool RemoteCaller::WriteMemory(uint64_t address, const void* from, size_t size) {
  Span span{address, from, size};
  return WriteMemoryList(&span, 1);
}

bool RemoteCaller::WriteMemoryList(const Span* spans, size_t count) {
  std::vector<iovec> mine, theirs;
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    if (spans[i].size == 0 || TakeWrite(spans[i].address, spans[i].from, spans[i].size)) continue;
    mine.push_back({const_cast<void*>(spans[i].from), spans[i].size});
    theirs.push_back({reinterpret_cast<void*>(spans[i].address), spans[i].size});
    total += spans[i].size;
  }
  // With everything carried or empty, the process isn't touched and needs no life check.
  if (total == 0) return true;
  std::shared_lock<std::shared_mutex> g(lifetime_);
  // A write lands wherever the pid points now: only while it is the caller.
  // (Its memory file would write through read-only pages, so not that way.)
  if (!Alive()) return false;
  size_t done = 0;
  while (done < mine.size()) {
    // The kernel takes at most IOV_MAX entries a call: at 1024, 2500 spans go as 1024, 1024 and
    // 452.
    size_t n = std::min<size_t>(mine.size() - done, IOV_MAX);
    size_t want = 0;
    for (size_t i = done; i < done + n; ++i) want += mine[i].iov_len;
    ssize_t wrote = process_vm_writev(pid_, &mine[done], n, &theirs[done], n, 0);
    // A short write isn't resumed, and what already landed stays written.
    if (wrote != static_cast<ssize_t>(want)) return false;
    done += n;
  }
  return true;
}

bool RemoteCaller::SignalEvent(uint64_t eventHandle) {
  int fd = DescriptorOfHandleValue(eventHandle);
  if (fd < 0) return false;
  std::shared_lock<std::shared_mutex> g(lifetime_);
  if (!Alive()) return false;
  // Held until the signal is sent, or another thread's Get could close the descriptor first.
  std::lock_guard<std::mutex> e(eventsLock_);
  int ours = events_.Get(pid_, pidfd_, fd);
  return ours >= 0 && SignalEventDescriptor(ours);
}

std::unique_ptr<DeviceCaller::KeptEvent> RemoteCaller::KeepEvent(uint64_t eventHandle) {
  class Owned : public KeptEvent {
   public:
    explicit Owned(int fd) : fd_(fd) {}
    ~Owned() override { close(fd_); }
    bool Set() override { return SignalEventDescriptor(fd_); }

   private:
    const int fd_;
  };
  int fd = DescriptorOfHandleValue(eventHandle);
  if (fd < 0) return nullptr;
  std::shared_lock<std::shared_mutex> g(lifetime_);
  if (!Alive()) return nullptr;
  // Bypasses the cache, so the kept event stays open after Detach and until its owner destroys it.
  int ours = PidfdGetfd(pidfd_, fd);
  if (ours < 0) return nullptr;
  if (!IsNonBlockingEventfd(ours)) {
    close(ours);
    return nullptr;
  }
  return std::make_unique<Owned>(ours);
}

}  // namespace zelq
