// Which way the driver setup program runs.
#pragma once
#include <string>

namespace pastrevo {

enum class SetupMode { kInstall, kUninstall };

// The program's arguments (its command line without the program's name):
// install when one of them is "InstallDriver" (also as "/InstallDriver" or
// "-InstallDriver", in this case only), uninstall otherwise. Quotes group
// and are dropped, as the runtime splits arguments.
SetupMode SetupModeFromArguments(const std::u16string& arguments);

}  // namespace pastrevo
