// The dispatcher's shared state: one lock and one wake-up for every
// dispatcher object, the kernel clock and the system threads' waits.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "nt/sync.h"

namespace zelq::nt {

struct SystemThreadRecord;

struct Dispatcher {
  std::mutex lock;
  std::condition_variable changed;
  // Timers set and not yet expired, by due time in 100 ns units.
  std::multiset<std::pair<int64_t, PKTIMER>> timers;
  std::condition_variable timersChanged;  // the real-time expirer's wake-up
  bool virtualClock = false;
  int64_t virtualNow = 0;
  // System threads and what each waits for (null: running).
  std::set<SystemThreadRecord*> threads;
};

Dispatcher& TheDispatcher();

// The kernel clock in 100 ns units; under the lock.
int64_t ClockNow(Dispatcher& d);
// Expires every timer due by now; under the lock.
void ExpireTimers(Dispatcher& d);

struct SystemThreadRecord {
  // While the thread waits: true when its wait could complete. Under the lock.
  const std::function<bool()>* ready = nullptr;
  bool ended = false;
};

// The calling thread's record when it is a system thread.
SystemThreadRecord*& CurrentSystemThread();

}  // namespace zelq::nt
