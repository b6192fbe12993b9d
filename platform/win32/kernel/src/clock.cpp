#include <time.h>

#include <atomic>

#include "win32/synch.h"
#include "zelq/clock.h"

namespace {
std::atomic<bool> g_overridden{false};
std::atomic<uint64_t> g_ticks{0};

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
}  // namespace

namespace zelq {
void SetTickCountOverride(uint64_t ms) {
  g_ticks.store(ms);
  g_overridden.store(true);
}
void AdvanceTickCount(uint64_t ms) {
  if (!g_overridden.load()) SetTickCountOverride(MonotonicMs());
  g_ticks.fetch_add(ms);
}
void ClearTickCountOverride() { g_overridden.store(false); }
bool TickCountOverridden() { return g_overridden.load(); }
}  // namespace zelq

ULONGLONG GetTickCount64() { return g_overridden.load() ? g_ticks.load() : MonotonicMs(); }
// The 32-bit count wraps after 49.7 days; callers that subtract two counts
// still get the right interval, which is why it is truncated, not clamped.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return TRUE;
}
// The frequency is fixed for the life of the system, so programs read it once;
// nanoseconds make the counter and the monotonic clock the same thing.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}
