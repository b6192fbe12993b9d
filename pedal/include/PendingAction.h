// What the pedal service's timer does at its next tick with the client
// registration. The notification thread asks for a close, the UI thread for
// an open; the timer takes the request.
#pragma once
#include <atomic>
#include <cstdint>

class PendingAction {
 public:
  enum Action : int32_t {
    kNone = 0,
    kOpen = 1,
    kClose = 2,
    kReopen = 3,  // a close not yet done, then an arrival: close, then open
  };

  // UI thread. An arrival after a close that is still pending must not
  // swallow the close, or a registration from before the unplug is kept.
  void RequestOpen() {
    int32_t current = value_.load(std::memory_order_relaxed);
    while (!value_.compare_exchange_weak(current, current == kClose || current == kReopen ? kReopen : kOpen,
                                         std::memory_order_relaxed)) {
    }
  }
  // Notification thread.
  void RequestClose() { value_.store(kClose, std::memory_order_relaxed); }
  // Timer: the request, cleared.
  Action Take() { return static_cast<Action>(value_.exchange(kNone, std::memory_order_relaxed)); }

 private:
  std::atomic<int32_t> value_{kNone};
};
