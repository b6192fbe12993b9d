// The waiting behaviours the driver session relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "windows.h"
#include "zelq/clock.h"
#include "zelq_test.h"

namespace {

// Checks events, waits, queued APCs and thread control by running real threads against the Win32
// calls and comparing wait results, atomic counters and last errors. Handle owns one kernel handle
// for the length of a scope, so a test left early by an ASSERT still closes it. The long waits are
// bounded by kHangGuardMs, so that a lost wake-up shows as a failed check, while waits meant to
// time out use zero or a few milliseconds. A zero wait also serves as a probe: it tells whether a
// signal is left, and takes it from an auto-reset event.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE v) : h(v) {}
  ~Handle() {
    // Null is what CreateEventA and CreateThread return on failure, so there is nothing to close
    // then.
    if (h) CloseHandle(h);
  }
  operator HANDLE() const { return h; }
};

TEST(Events, AutoResetReleasesOneWaiterOnce) {
  Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  std::atomic<int> released{0};
  auto waiter = [&] {
    // A wait that ends by timeout is not counted, so released equals the number of signals the
    // waiters took.
    if (WaitForSingleObject(e, zelq::testing::kHangGuardMs) == WAIT_OBJECT_0) released++;
  };
  // Whether the waiters wait yet or not, one signal releases one of them.
  std::thread a(waiter), b(waiter);
  SetEvent(e);
  ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return released.load() >= 1; })) << "a waiter released";
  // If the signal had survived the first release, either this wait would take it or the other
  // waiter would raise released to 2; the two checks together cover both.
  EXPECT_EQ(WaitForSingleObject(e, 20), WAIT_TIMEOUT);  // the signal was consumed
  EXPECT_EQ(released.load(), 1);
  SetEvent(e);
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2) << "the other waiter waited for the second signal";
}

TEST(Events, SetTwiceStillReleasesOnce) {
  Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  // An event holds one signalled state, not a count: the second SetEvent finds it set already and
  // adds nothing.
  SetEvent(e);
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Events, ManualResetStaysSignalledUntilReset) {
  // Manual reset and signalled from the start, so a successful wait does not clear it and only
  // ResetEvent does.
  Handle e(CreateEventA(nullptr, TRUE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Events, PulseWithNoWaiterIsLost) {
  Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  // A pulse wakes whoever waits at that moment and leaves the event unsignalled, so the later wait
  // finds nothing.
  PulseEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 20), WAIT_TIMEOUT);
}

TEST(Events, PulseReleasesAWaitingThread) {
  Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  // WAIT_FAILED stands for "the wait has not returned yet" until the thread stores its result.
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread t([&] { result = WaitForSingleObject(e, zelq::testing::kHangGuardMs); });
  while (true) {  // pulse until the waiter has taken it; a pulse before it waits is lost
    // The result is read after pulsing, so one more pulse may follow the one that released the
    // thread. It meets no waiter, and the zero wait at the end confirms that it left no signal.
    PulseEvent(e);
    if (result.load() != WAIT_FAILED) break;
    Sleep(5);
  }
  t.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Waits, TimeOutAfterRoughlyTheGivenTime) {
  Handle e(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
  auto took = std::chrono::steady_clock::now() - start;
  // Five milliseconds under the 60 asked for, to allow for rounding between the two clocks.
  EXPECT_GE(took, std::chrono::milliseconds(55));
  // Only that it ends: a loaded machine may be late by any amount.
  EXPECT_LT(took, std::chrono::milliseconds(zelq::testing::kHangGuardMs));
}

TEST(Waits, MultipleAnyReturnsTheSignalledIndex) {
  Handle a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  Handle b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  HANDLE both[] = {a, b};
  SetEvent(b);
  // The result carries the array index: b is element 1. The wait also consumes b's signal, which
  // is why the next call times out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 100), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, MultipleAllNeedsEveryObjectAndTakesNoneEarly) {
  Handle a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  Handle b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  HANDLE both[] = {a, b};
  SetEvent(a);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // a's signal was left alone
  // The check above consumed a's signal, so both events have to be set for the wait to succeed; it
  // then consumes both.
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 100), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

TEST(Waits, BadHandleFails) {
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x1234), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The fields are atomic because the APC may write them on the worker thread while the test reads
// them on its own.
struct ApcTarget {
  std::atomic<int> calls{0};
  std::atomic<DWORD> ranOn{0};
};
void WINAPI CountApc(ULONG_PTR p) {
  auto* t = reinterpret_cast<ApcTarget*>(p);
  t->ranOn = GetCurrentThreadId();
  t->calls++;
}

// Shared between the test and the worker. result needs no atomic, as the test reads it only after
// the wait on the thread has succeeded.
struct WorkerArgs {
  HANDLE stop;
  HANDLE queued;
  DWORD result;
  BOOL alertable;
};
// The first wait is not alertable, so an APC queued during it stays pending. Nobody sets stop, so
// the second wait ends either through the APC or after 300 ms.
DWORD WINAPI WaitingWorker(LPVOID p) {
  auto* a = static_cast<WorkerArgs*>(p);
  WaitForSingleObject(a->queued, INFINITE);
  a->result = WaitForSingleObjectEx(a->stop, 300, a->alertable);
  return 7;
}

TEST(Apc, RunsOnlyInsideAnAlertableWaitOfItsOwnThread) {
  for (BOOL alertable : {FALSE, TRUE}) {
    ApcTarget target;
    Handle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle queued(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    WorkerArgs args{stop, queued, 0, alertable};
    DWORD id = 0;
    Handle thread(CreateThread(nullptr, 0, WaitingWorker, &args, 0, &id));
    ASSERT_NE(thread.h, nullptr);
    // Queued before the event lets the worker go on, so the APC is already pending when the second
    // wait begins.
    ASSERT_EQ(QueueUserAPC(CountApc, thread, reinterpret_cast<ULONG_PTR>(&target)), 1u);
    SetEvent(queued);
    ASSERT_EQ(WaitForSingleObject(thread, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 7u);
    if (alertable) {
      EXPECT_EQ(args.result, WAIT_IO_COMPLETION);
      EXPECT_EQ(target.calls.load(), 1);
      EXPECT_EQ(target.ranOn.load(), id);
    } else {
      EXPECT_EQ(args.result, WAIT_TIMEOUT);
      EXPECT_EQ(target.calls.load(), 0);  // never delivered outside an alertable wait
    }
  }
}

TEST(Apc, SleepExAlertableRunsQueuedApcs) {
  ApcTarget target;
  HANDLE self = nullptr;
  // GetCurrentThread gives a pseudo handle that means whichever thread uses it; the duplicate is a
  // real handle to this thread and must be closed.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  QueueUserAPC(CountApc, self, reinterpret_cast<ULONG_PTR>(&target));
  EXPECT_EQ(target.calls.load(), 0);
  EXPECT_EQ(SleepEx(1000, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(target.calls.load(), 1);
  CloseHandle(self);
}

TEST(Threads, SuspendedThreadStartsOnResume) {
  std::atomic<int> ran{0};
  auto body = [](LPVOID p) -> DWORD {
    static_cast<std::atomic<int>*>(p)->fetch_add(1);
    return 0;
  };
  // The lambda captures nothing so that it converts to a thread function; ran reaches it through
  // the parameter instead.
  Handle t(CreateThread(nullptr, 0, body, &ran, CREATE_SUSPENDED, nullptr));
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  ResumeThread(t);
  EXPECT_EQ(WaitForSingleObject(t, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
}

TEST(Threads, PriorityIsRecordedBestEffort) {
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
  // Put back to normal because later tests may run on this same thread.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
}

TEST(Threads, LastErrorIsPerThread) {
  SetLastError(42);
  // The new thread starts with 0 rather than the 42 set here, and its own 7 does not reach this
  // thread.
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(7);
  }).join();
  EXPECT_EQ(GetLastError(), 42u);
}

}  // namespace
