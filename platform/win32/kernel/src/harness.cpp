/*
 * Keeps one process-wide callback behind a mutex and passes report strings to it.
 */
#include "zelq/harness.h"

#include <mutex>

namespace zelq {
namespace {

std::mutex g_lock;
HarnessReporter g_reporter;

}  // namespace

HarnessReporter SetHarnessReporter(HarnessReporter reporter) {
  std::lock_guard<std::mutex> g(g_lock);
  std::swap(g_reporter, reporter);
  return reporter;
}

bool HaveHarnessReporter() {
  std::lock_guard<std::mutex> g(g_lock);
  return static_cast<bool>(g_reporter);
}

bool ReportToHarness(const std::string& what) {
  HarnessReporter reporter;
  {
    // Copied under the lock but called after it, so a reporter may itself call SetHarnessReporter
    // without deadlocking.
    std::lock_guard<std::mutex> g(g_lock);
    reporter = g_reporter;
  }
  if (!reporter) return false;
  reporter(what);
  return true;
}

}  // namespace zelq
