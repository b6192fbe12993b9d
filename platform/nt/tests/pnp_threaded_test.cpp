/*
 * Checks two behaviours that depend on timing: a kernel delay that ends only when the test moves a
 * virtual clock, and a work item queued at raised IRQL whose routine records the level it runs at.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelq_test.h"

namespace {

TEST(Delay, WaitsOnTheTestClock) {
  zelq::nt::UseVirtualClock(true);
  std::atomic<bool> back{false};
  std::thread t([&] {
    LARGE_INTEGER second;
    // A negative interval is relative and counts 100 ns units, so this is one second; 9'999'999
    // units must not end it.
    second.QuadPart = -10'000'000;
    KeDelayExecutionThread(KernelMode, FALSE, &second);
    back = true;
  });
  // Advancing before the thread waits could start its delay from the later time and hang the join.
  ASSERT_TRUE(zelq::testing::AwaitCondition([] { return zelq::nt::DelayingThreads() == 1; }));
  zelq::nt::AdvanceClock(9'999'999);
  EXPECT_FALSE(back);
  zelq::nt::AdvanceClock(1);
  t.join();
  EXPECT_TRUE(back);
  zelq::nt::UseVirtualClock(false);
}

void Routine(PDEVICE_OBJECT, PVOID context) {
  auto* level = static_cast<std::atomic<int>*>(context);
  *level = KeGetCurrentIrql();
}

TEST(WorkItem, RunsAtPassiveLevelAfterACallerAtDispatch) {
  PDEVICE_OBJECT device;
  PDRIVER_OBJECT driver;
  ASSERT_TRUE(NT_SUCCESS(zelq::nt::LoadDriver(
      u"WorkTest", [](PDRIVER_OBJECT, PUNICODE_STRING) { return STATUS_SUCCESS; }, &driver)));
  ASSERT_TRUE(NT_SUCCESS(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &device)));
  PIO_WORKITEM item = IoAllocateWorkItem(device);
  std::atomic<int> level{-1};
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  IoQueueWorkItem(item, Routine, DelayedWorkQueue, &level);
  KeLowerIrql(old);
  // The routine writes to this stack's level, so it must finish before the test reads it.
  zelq::nt::WaitForWorkItems();
  EXPECT_EQ(level, PASSIVE_LEVEL);
  IoFreeWorkItem(item);
  zelq::nt::UnloadDriver(driver);
  EXPECT_TRUE(zelq::nt::PoolLeaks().empty());
}

}  // namespace
