// Kernel mutexes, timers on the test clock and system threads.
#include <gtest/gtest.h>

#include <atomic>

#include "zelq/nt_host.h"

namespace {

TEST(KernelMutex, TheOwnerTakesItAgainOthersWait) {
  KMUTEX m;
  KeInitializeMutex(&m, 0);
  ASSERT_EQ(KeWaitForSingleObject(&m, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  // Ownership is counted, so this second wait returns at once and two releases are now owed.
  ASSERT_EQ(KeWaitForSingleObject(&m, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS) << "recursive";
  struct Probe {
    PKMUTEX m;
    std::atomic<bool> got{false};
  } probe{&m};
  HANDLE h;
  ASSERT_EQ(PsCreateSystemThread(
                &h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                [](PVOID c) {
                  auto* p = static_cast<Probe*>(c);
                  KeWaitForSingleObject(p->m, Executive, KernelMode, FALSE, nullptr);
                  p->got = true;
                  KeReleaseMutex(p->m, FALSE);
                },
                &probe),
            STATUS_SUCCESS);
  // Returns once the probe thread sits in a wait that cannot be met yet, so the check below is not
  // just winning a race against a thread that has not started.
  zelq::nt::WaitForSystemThreadsIdle();
  EXPECT_FALSE(probe.got) << "held twice, released once";
  KeReleaseMutex(&m, FALSE);
  zelq::nt::WaitForSystemThreadsIdle();
  EXPECT_FALSE(probe.got);
  // The second release brings the count to zero and lets the probe take the mutex.
  KeReleaseMutex(&m, FALSE);
  PVOID thread;
  // The reference is taken before the handle is closed, so the thread object is still there to
  // wait on.
  ASSERT_EQ(ObReferenceObjectByHandle(h, THREAD_ALL_ACCESS, PsThreadType, KernelMode, &thread, nullptr),
            STATUS_SUCCESS);
  ZwClose(h);
  EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  ObDereferenceObject(thread);
  EXPECT_TRUE(probe.got);
  // The thread leaves the live list under the same lock that signals its object, so a finished
  // wait guarantees zero here. The dereference above joined the thread and freed its pool block.
  EXPECT_EQ(zelq::nt::LiveSystemThreads(), 0u);
  EXPECT_EQ(zelq::nt::PoolBlocks(), 0u);
}

// A thread that counts the expiries of a timer until told to stop, as a
// driver's delayed work does.
struct Ticker {
  KTIMER timer;
  std::atomic<int> expiries{0};
  std::atomic<bool> stop{false};
  static void Loop(PVOID c) {
    auto* t = static_cast<Ticker*>(c);
    for (;;) {
      KeWaitForSingleObject(&t->timer, Executive, KernelMode, FALSE, nullptr);
      // Tested before counting, so the wake-up that delivers the stop is not counted as an expiry.
      if (t->stop) PsTerminateSystemThread(STATUS_SUCCESS);
      ++t->expiries;
      LARGE_INTEGER idle;
      idle.QuadPart = -1'800'000'000;
      // The timer is a notification timer and stays signalled after the wait. Setting it again
      // clears the signal; without that the loop would spin.
      KeSetTimer(&t->timer, idle, nullptr);
    }
  }
};

TEST(KernelTimer, ExpiresOnTheTestClockOnly) {
  // Has to come before the timer is set, because a relative due time is turned into a point on
  // whichever clock is in force.
  zelq::nt::UseVirtualClock(true);
  Ticker t;
  KeInitializeTimer(&t.timer);
  LARGE_INTEGER due;
  due.QuadPart = -20'000 * 10'000LL;  // 20 s
  EXPECT_FALSE(KeSetTimer(&t.timer, due, nullptr));
  HANDLE h;
  ASSERT_EQ(PsCreateSystemThread(&h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, Ticker::Loop, &t), STATUS_SUCCESS);
  PVOID thread;
  ASSERT_EQ(ObReferenceObjectByHandle(h, THREAD_ALL_ACCESS, nullptr, KernelMode, &thread, nullptr), STATUS_SUCCESS);
  ZwClose(h);
  // 19.999 s of the 20 s pass, which leaves 1 ms, or 10'000 units, for the next step.
  zelq::nt::AdvanceClock(19'999 * 10'000LL);
  zelq::nt::WaitForSystemThreadsIdle();
  EXPECT_EQ(t.expiries, 0);
  zelq::nt::AdvanceClock(10'000);
  // Also lets the ticker set its timer again before the clock moves on; otherwise the next 180 s
  // would be counted from a later start.
  zelq::nt::WaitForSystemThreadsIdle();
  EXPECT_EQ(t.expiries, 1);
  zelq::nt::AdvanceClock(1'800'000'000);
  zelq::nt::WaitForSystemThreadsIdle();
  EXPECT_EQ(t.expiries, 2) << "set again for the idle period";
  // The ticker set the timer again after its second expiry, so the first cancel finds it pending
  // and the second does not.
  EXPECT_TRUE(KeCancelTimer(&t.timer));
  EXPECT_FALSE(KeCancelTimer(&t.timer));

  t.stop = true;
  // Zero is not negative, so it means clock point 0, already past: the timer expires inside
  // KeSetTimer and wakes the ticker.
  due.QuadPart = 0;
  KeSetTimer(&t.timer, due, nullptr);
  EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  ObDereferenceObject(thread);
  EXPECT_EQ(t.expiries, 2);
  EXPECT_EQ(zelq::nt::LiveSystemThreads(), 0u);
  zelq::nt::UseVirtualClock(false);
}

TEST(SpinLock, RaisesToDispatchWhileHeld) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  // A plain LONG: only the spin lock keeps the two threads from losing increments, so the sum must
  // be 2 * 1000.
  LONG counter = 0;
  auto work = [](PVOID c) {
    auto* args = static_cast<std::pair<PKSPIN_LOCK, LONG*>*>(c);
    for (int i = 0; i < 1000; ++i) {
      KIRQL old;
      KeAcquireSpinLock(args->first, &old);
      if (KeGetCurrentIrql() != DISPATCH_LEVEL) std::abort();
      ++*args->second;
      KeReleaseSpinLock(args->first, old);
    }
  };
  std::pair<PKSPIN_LOCK, LONG*> args{&lock, &counter};
  HANDLE a, b;
  ASSERT_EQ(PsCreateSystemThread(&a, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, work, &args), STATUS_SUCCESS);
  ASSERT_EQ(PsCreateSystemThread(&b, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, work, &args), STATUS_SUCCESS);
  for (HANDLE h : {a, b}) {
    PVOID thread;
    ASSERT_EQ(ObReferenceObjectByHandle(h, 0, PsThreadType, KernelMode, &thread, nullptr), STATUS_SUCCESS);
    ZwClose(h);
    KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(thread);
  }
  EXPECT_EQ(counter, 2000);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  LONG bits = 1;
  // Both calls return the value from before the change: 1 | 6 leaves 7, then 7 & 4 leaves 4.
  EXPECT_EQ(InterlockedOr(&bits, 6), 1);
  EXPECT_EQ(InterlockedAnd(&bits, 4), 7);
  EXPECT_EQ(bits, 4);
}

}  // namespace
