// pastrevo: installs (argument "InstallDriver") or removes the driver
// packages.
#include <cstdio>

#include "install/command_line.h"
#include "pastrevo/DriverSetup.h"
#include "pastrevo/SetupMode.h"
#include "windows.h"
#include "zelq/text.h"

namespace {

// Until the program's dialog exists: progress goes nowhere, boxes to the
// error output.
class QuietProgress : public pastrevo::ProgressDisplay {
 public:
  void SetProgressText(const std::u16string&) override {}
  void Show() override {}
  void Hide() override {}
};

class ErrorOutputBoxes : public pastrevo::MessageBoxes {
 public:
  void ShowMessage(const std::u16string& text) override { std::fputs(zelq::Utf8FromUtf16(text).c_str(), stderr); }
};

}  // namespace

int main() {
  ErrorOutputBoxes boxes;
  pastrevo::DriverSetup setup({[] { return std::make_unique<QuietProgress>(); }, boxes, [](DWORD ms) { Sleep(ms); }});
  return setup.Start(installers::ArgumentsOf(std::u16string(GetCommandLineW())));
}
