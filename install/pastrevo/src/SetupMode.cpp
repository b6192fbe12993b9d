/*
 * Chooses install if the arguments contain InstallDriver, case-sensitive, and uninstall for
 * anything else.
 */
#include "pastrevo/SetupMode.h"

namespace pastrevo {

SetupMode SetupModeFromArguments(const std::u16string& arguments) {
  return arguments.find(u"InstallDriver") != std::u16string::npos ? SetupMode::kInstall : SetupMode::kUninstall;
}

}  // namespace pastrevo
