/*
 * Lets a thread wait on a descriptor and be woken early by Signal. The event counter remembers a
 * signal sent before the wait begins, so it is not lost.
 */
#include "zelqbus/door_wake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zelqbus {

bool DoorWake::Ready::HungUp() const { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

DoorWake::DoorWake() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DoorWake::~DoorWake() {
  if (event_ >= 0) close(event_);
}

void DoorWake::Signal() {
  uint64_t one = 1;
  (void)!write(event_, &one, sizeof one);
}

DoorWake::Ready DoorWake::Wait(int fd, short events, std::chrono::milliseconds limit) {
  pollfd fds[2] = {{fd, events, 0}, {event_, POLLIN, 0}};
  Ready ready;
  int n = poll(fds, 2, limit.count() < 0 ? -1 : static_cast<int>(limit.count()));
  // A timeout and a failed poll look the same to the caller.
  if (n <= 0) return ready;
  ready.revents = fds[0].revents;
  if (fds[1].revents & POLLIN) {
    // Reading resets the counter, so several signals since the last wait count as one.
    uint64_t count;
    (void)!read(event_, &count, sizeof count);
    ready.signalled = true;
  }
  return ready;
}

}  // namespace zelqbus
