// How the driver setup program reports a failed step: one message box per
// failure, naming the step and the error.
#pragma once
#include <string>

#include "pastrevo/SetupUi.h"
#include "windows.h"

namespace pastrevo {

// The name of a device installation error code, first match of the table of
// the system's names (57 rows, four of them older names of earlier codes);
// null when the code has none.
const char* SetupErrorName(DWORD code);
// Number of rows of that table.
size_t SetupErrorNameCount();

// The box text for a failure: with the system's message for the code
// "Error <code in decimal> in <where>: <message>\n", else with its name
// "Error <code in 8 hex digits> in <where>: <name>\n", else
// "Error <code in 8 hex digits> in <where>\n".
std::u16string FormatSetupError(const std::u16string& where, DWORD code);

// The last error, or ERROR_GEN_FAILURE when a failed call left none, so a
// failure never reads as success.
DWORD LastErrorOrFailure();

class SetupErrorReporter {
 public:
  explicit SetupErrorReporter(MessageBoxes& boxes) : boxes_(boxes) {}
  // From now on every report first hides this display for good.
  void HideOnError(ProgressDisplay* progress) { progress_ = progress; }
  // Shows one box for the failure and remembers that a step failed.
  void ReportSetupError(const std::u16string& where, DWORD code);
  bool failed() const { return failed_; }

 private:
  MessageBoxes& boxes_;
  ProgressDisplay* progress_ = nullptr;
  bool failed_ = false;
};

}  // namespace pastrevo
