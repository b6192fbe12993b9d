#include "process_objects.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace zelq {
namespace {

// The code a Windows program ends with after the fault a signal stands for.
DWORD CodeForSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return 0xC0000005u;  // access violation
    case SIGILL:
      return 0xC000001Du;  // illegal instruction
    case SIGFPE:
      return 0xC0000094u;  // integer divide by zero
    case SIGABRT:
      return 3;  // what abort() ends a program with
    default:
      return 1;
  }
}

// Reaps the child of a pidfd if it has ended; false while it runs.
bool Reap(int pidfd, DWORD* code) {
  siginfo_t info{};
  if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) != 0) {
    *code = 1;  // not ours to reap any more: count it as ended
    return true;
  }
  if (info.si_pid == 0) return false;
  *code = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status) : CodeForSignal(info.si_status);
  return true;
}

}  // namespace

ProcessObject::~ProcessObject() {
  if (reaped_)
    close(pidfd_);
  else
    ChildReaper::Instance().Adopt(pidfd_);
}

DWORD ProcessObject::ExitCode() {
  std::lock_guard<std::mutex> g(lock_);
  if (!reaped_ && Reap(pidfd_, &code_)) reaped_ = true;
  return reaped_ ? code_ : STILL_ACTIVE;
}

ChildReaper& ChildReaper::Instance() {
  static auto* reaper = new ChildReaper;
  return *reaper;
}

ChildReaper::ChildReaper() : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  std::thread([this] { Run(); }).detach();
}

void ChildReaper::Adopt(int pidfd) {
  {
    std::lock_guard<std::mutex> g(lock_);
    incoming_.push_back(pidfd);
  }
  uint64_t one = 1;
  [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
}

void ChildReaper::Run() {
  std::vector<int> watched;
  std::vector<pollfd> fds;
  for (;;) {
    fds.assign(1, pollfd{wake_, POLLIN, 0});
    for (int fd : watched) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) {
      uint64_t v;
      [[maybe_unused]] auto n = read(wake_, &v, sizeof v);
      std::lock_guard<std::mutex> g(lock_);
      watched.insert(watched.end(), incoming_.begin(), incoming_.end());
      incoming_.clear();
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      DWORD code;
      if (!fds[i].revents || !Reap(fds[i].fd, &code)) continue;
      close(fds[i].fd);
      std::erase(watched, fds[i].fd);
    }
  }
}

}  // namespace zelq
