// Started processes as kernel objects.
#pragma once
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <vector>

#include "win32/synch.h"
#include "zelq/handles.h"

namespace zelq {

// A child process, through a pidfd: signalled once it has ended. The exit
// code is collected (and the child reaped) the first time it is asked for
// after the end; a child still running when the object goes is handed to the
// reaper, so that no ended child lingers.
class ProcessObject : public KernelObject {
 public:
  ProcessObject(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~ProcessObject() override;
  int WaitFd() const override { return pidfd_; }
  bool TryAcquire() override { return ExitCode() != STILL_ACTIVE; }
  // STILL_ACTIVE while running.
  DWORD ExitCode();
  pid_t pid() const { return pid_; }

 private:
  std::mutex lock_;
  pid_t pid_;
  int pidfd_;
  bool reaped_ = false;
  DWORD code_ = STILL_ACTIVE;
};

// The first thread of a started process: it ends with the process.
class ProcessThreadObject : public KernelObject {
 public:
  explicit ProcessThreadObject(std::shared_ptr<ProcessObject> process) : process_(std::move(process)) {}
  int WaitFd() const override { return process_->WaitFd(); }
  bool TryAcquire() override { return process_->TryAcquire(); }

 private:
  std::shared_ptr<ProcessObject> process_;
};

// Reaps children nobody watches any more, on a thread of its own.
class ChildReaper {
 public:
  static ChildReaper& Instance();
  // Takes over the pidfd of a child that has not been reaped.
  void Adopt(int pidfd);

 private:
  ChildReaper();
  void Run();

  std::mutex lock_;
  std::vector<int> incoming_;
  int wake_;
};

}  // namespace zelq
