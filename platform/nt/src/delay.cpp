#include <atomic>

#include "bugcheck.h"
#include "zelq/nt_pnp.h"

namespace zelq::nt {
namespace {
std::atomic<size_t> delaying{0};
}
size_t DelayingThreads() { return delaying.load(); }
}  // namespace zelq::nt

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER interval) {
  // A wait at dispatch level would stall the scheduler on its processor; the
  // kernel stops the machine, and so does the stand-in.
  if (KeGetCurrentIrql() > APC_LEVEL) zelq::nt::BugCheck("delaying above APC_LEVEL");
  // A timer on the stack rather than a sleep, so that the virtual clock of
  // the tests moves delays just as it moves the drivers' own timers.
  KTIMER timer;
  KeInitializeTimerEx(&timer, NotificationTimer);
  KeSetTimer(&timer, *interval, nullptr);
  ++zelq::nt::delaying;  // counted once due, so a clock moved now wakes it
  KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr);
  --zelq::nt::delaying;
  return STATUS_SUCCESS;
}
