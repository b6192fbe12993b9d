// One pass of the driver setup program, in order: the progress text, the old
// ASIO key, in install mode the root bus device, the four driver packages,
// then the registry values. A failed step never stops the steps after it.
#pragma once
#include <string>

#include "pastrevo/SetupErrors.h"
#include "pastrevo/SetupMode.h"
#include "pastrevo/SetupUi.h"

namespace pastrevo {

inline constexpr char16_t kInstallingText[] = u"Installing ZELQ Drivers  This may take a while";
inline constexpr char16_t kUninstallingText[] = u"Uninstalling ZELQ Drivers  This may take a while";
// The pause after each progress text.
inline constexpr DWORD kProgressPause = 300;

class SetupRun {
 public:
  SetupRun(SetupMode mode, ProgressDisplay& progress, MessageBoxes& boxes, Pause pause);
  // Runs every step; true when all of them succeeded.
  bool Run();

 private:
  void ShowProgress(const std::u16string& text);
  void InstallPackages(const std::u16string& programFiles);

  SetupMode mode_;
  ProgressDisplay& progress_;
  SetupErrorReporter errors_;
  Pause pause_;
};

}  // namespace pastrevo
