// Kernel objects of the synchronisation layer, shared by the wait functions.
#pragma once
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "win32/synch.h"
#include "zelq/handles.h"

namespace zelq {

// An event over an eventfd: signalled while the counter is nonzero.
class EventObject : public KernelObject {
 public:
  EventObject(int fd, bool manualReset);
  ~EventObject() override;
  int WaitFd() const override { return fd_; }
  int IdentityFd() const override { return fd_; }
  bool TryAcquire() override;
  void Set();
  void Reset();
  void Pulse();
  bool manualReset() const { return manual_; }

  // Waiters of this process, so a pulse knows whether anyone is there.
  std::atomic<int> waiters{0};

 private:
  int fd_;
  bool manual_;
};

// The per-thread state of every thread that uses the stand-in: its APC queue
// with the descriptor that wakes an alertable wait.
class ThreadState {
 public:
  ThreadState();
  ~ThreadState();
  static std::shared_ptr<ThreadState> Current();

  void QueueApc(PAPCFUNC fn, ULONG_PTR parameter);
  bool HasApcs();
  // Runs every queued APC; true when at least one ran.
  bool RunApcs();
  int apcFd() const { return apcFd_; }

  DWORD id = 0;
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  pid_t tid = 0;

 private:
  int apcFd_;
  std::mutex lock_;
  std::deque<std::pair<PAPCFUNC, ULONG_PTR>> apcs_;
};

// A thread: signalled once it has ended.
class ThreadObject : public KernelObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadState> state);
  ~ThreadObject() override;
  int WaitFd() const override { return exitFd_; }
  int IdentityFd() const override { return exitFd_; }
  bool TryAcquire() override;
  void MarkExited(DWORD code);

  std::shared_ptr<ThreadState> state;
  std::atomic<DWORD> exitCode{STILL_ACTIVE};

 private:
  int exitFd_;
};

// A second handle to an object (DuplicateHandle): its own descriptor for its
// value, the original's behaviour.
class HandleAlias : public KernelObject {
 public:
  HandleAlias(std::shared_ptr<KernelObject> target, int identityFd);
  ~HandleAlias() override;
  int WaitFd() const override { return target_->WaitFd(); }
  int IdentityFd() const override { return fd_; }
  bool TryAcquire() override { return target_->TryAcquire(); }
  const std::shared_ptr<KernelObject>& target() const { return target_; }

 private:
  std::shared_ptr<KernelObject> target_;
  int fd_;
};

// Resolves aliases.
std::shared_ptr<KernelObject> ResolveHandle(HANDLE handle);

}  // namespace zelq
