#include <chrono>
#include <thread>

#include "bugcheck.h"
#include "dispatcher.h"
#include "zelq/nt_host.h"

namespace zelq::nt {

namespace {

int64_t RealNow() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() / 100;
}

void Unlink(Dispatcher& d, PKTIMER timer) {
  if (!timer->Inserted) return;
  d.timers.erase(d.timers.find({timer->DueTime, timer}));
  timer->Inserted = FALSE;
}

// Expires timers on real time for as long as the process lives; under a
// virtual clock it only waits.
void RunExpirer() {
  Dispatcher& d = TheDispatcher();
  std::unique_lock<std::mutex> g(d.lock);
  for (;;) {
    ExpireTimers(d);
    if (d.virtualClock || d.timers.empty()) {
      d.timersChanged.wait(g);
      continue;
    }
    int64_t wait = d.timers.begin()->first - RealNow();
    d.timersChanged.wait_for(g, std::chrono::nanoseconds(wait * 100));
  }
}

void StartExpirer() {
  static std::once_flag once;
  std::call_once(once, [] { std::thread(RunExpirer).detach(); });
}

}  // namespace

int64_t ClockNow(Dispatcher& d) { return d.virtualClock ? d.virtualNow : RealNow(); }

void ExpireTimers(Dispatcher& d) {
  int64_t now = ClockNow(d);
  bool any = false;
  while (!d.timers.empty() && d.timers.begin()->first <= now) {
    PKTIMER timer = d.timers.begin()->second;
    d.timers.erase(d.timers.begin());
    timer->Inserted = FALSE;
    timer->Header.SignalState = 1;
    any = true;
  }
  if (any) d.changed.notify_all();
}

void UseVirtualClock(bool on) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  if (on && !d.virtualClock) d.virtualNow = RealNow();
  d.virtualClock = on;
  d.timersChanged.notify_all();
}

void AdvanceClock(int64_t hundredNanoseconds) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  if (!d.virtualClock) BugCheck("moving the real clock");
  d.virtualNow += hundredNanoseconds;
  ExpireTimers(d);
}

}  // namespace zelq::nt

using zelq::nt::Dispatcher;
using zelq::nt::TheDispatcher;

void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type) {
  timer->Header.Type = type == NotificationTimer ? kNotificationTimerType : kSynchronizationTimerType;
  timer->Header.Reserved[0] = timer->Header.Reserved[1] = timer->Header.Reserved[2] = 0;
  timer->Header.SignalState = 0;
  timer->DueTime = 0;
  timer->Inserted = FALSE;
}

void KeInitializeTimer(PKTIMER timer) { KeInitializeTimerEx(timer, NotificationTimer); }

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc) {
  if (dpc) zelq::nt::BugCheck("timer procedures are not supported");
  zelq::nt::StartExpirer();
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  // Setting a timer again cancels the earlier setting and clears the signal;
  // the answer says whether the earlier one was still pending.
  BOOLEAN was = timer->Inserted;
  zelq::nt::Unlink(d, timer);
  timer->Header.SignalState = 0;
  int64_t now = zelq::nt::ClockNow(d);
  // A negative due time is relative to now; a positive one is a point on the
  // same clock (the interrupt time here, as the stand-in keeps no wall time).
  timer->DueTime = dueTime.QuadPart < 0 ? now - dueTime.QuadPart : dueTime.QuadPart;
  timer->Inserted = TRUE;
  d.timers.insert({timer->DueTime, timer});
  zelq::nt::ExpireTimers(d);
  d.timersChanged.notify_all();
  return was;
}

// Cancelling leaves the signal as it is: a timer that already expired stays
// signalled, and the answer (FALSE) tells the caller it came too late.
BOOLEAN KeCancelTimer(PKTIMER timer) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  BOOLEAN was = timer->Inserted;
  zelq::nt::Unlink(d, timer);
  return was;
}

BOOLEAN KeReadStateTimer(PKTIMER timer) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  return timer->Header.SignalState > 0;
}

// Interrupt time counts 100 ns units since boot and does not jump with the
// wall clock, which is why drivers time their periods by it.
ULONGLONG KeQueryInterruptTime() {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  return static_cast<ULONGLONG>(zelq::nt::ClockNow(d));
}
