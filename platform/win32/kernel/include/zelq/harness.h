// Failures a test harness wants to hear of that the code under it finds (an
// automation answer that does not fit, a modal loop over its limits). Below
// the window system, so a harness sets its reporter whatever it links.
#pragma once
#include <functional>
#include <string>

namespace zelq {

using HarnessReporter = std::function<void(const std::string&)>;

// Process-wide; answers the reporter it replaces.
HarnessReporter SetHarnessReporter(HarnessReporter reporter);
bool HaveHarnessReporter();
// False when no reporter is set: the caller says it its own way.
bool ReportToHarness(const std::string& what);

}  // namespace zelq
