// What a door's connection waits on while it streams: its peer's socket,
// and an event the daemon signals when the stream moved (a period ran, the
// stream ended), so that nothing polls on a timer.
#pragma once
#include <chrono>

namespace zelqbus {

class DoorWake {
 public:
  struct Ready {
    short revents = 0;  // the socket's
    bool signalled = false;
    // The peer closed for good (or the door hung up on it).
    bool HungUp() const;
  };

  DoorWake();
  ~DoorWake();
  DoorWake(const DoorWake&) = delete;
  DoorWake& operator=(const DoorWake&) = delete;

  // False when the event could not be made (no descriptor left): the
  // connection is refused rather than left unwoken.
  bool Valid() const { return event_ >= 0; }

  // From any thread, the period's context included: never blocks. Signals
  // between two waits are one.
  void Signal();

  // Until the socket has `events` (0: only a hang-up), the event is
  // signalled (and consumed), or `limit` passed (negative: no limit).
  Ready Wait(int fd, short events, std::chrono::milliseconds limit = std::chrono::milliseconds(-1));

 private:
  int event_;
};

}  // namespace zelqbus
