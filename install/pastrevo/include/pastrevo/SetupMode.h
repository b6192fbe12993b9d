// Which way the driver setup program runs.
#pragma once
#include <string>

namespace pastrevo {

enum class SetupMode { kInstall, kUninstall };

// The program's arguments (its command line without the program's name):
// install when "InstallDriver" stands anywhere in them, also inside a longer
// word (in this case only), uninstall otherwise.
SetupMode SetupModeFromArguments(const std::u16string& arguments);

}  // namespace pastrevo
