// ConsolePath: the registry value through which the driver setup program
// tells the console launcher where the console lies. Both read it here.
#pragma once
#include "windows.h"

namespace installers {

// Below HKEY_LOCAL_MACHINE; the default value holds the console's base
// folder, ending in a backslash.
inline constexpr char16_t kConsolePathKey[] = u"SOFTWARE\\ZELQ\\Audio\\ConsolePath";

// The registry view both programs use: the 32-bit one, where the setup
// program has always written its values, also for readers that run as
// 64-bit programs.
inline constexpr REGSAM kConsolePathView = KEY_WOW64_32KEY;

}  // namespace installers
