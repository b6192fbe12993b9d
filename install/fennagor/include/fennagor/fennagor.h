// The console launcher: starts the mixer console from the folder the driver
// setup program registered in ConsolePath.
#pragma once
#include <string>

#include "windows.h"

namespace fennagor {

// The console program below the registered folder.
inline constexpr char kConsoleProgram[] = "Apps\\Tavelorn 64.exe";
// The message whose number the console gets on its command line.
inline constexpr char kRunDialogMessage[] = "Zelq_RunDialogBoxApp_Message_v1";

// The console's base folder from ConsolePath, ending in a backslash (one is
// added when it lacks it). Empty when the value is missing, empty or not
// text, and when it is no absolute folder ("X:\..." or "\\server\...") or
// holds a double quote or a control character: such a value could make
// another program run.
std::string ConsoleFolder();

// "\"<folder>Apps\Tavelorn 64.exe\" <message> <process id>".
std::string ConsoleCommandLine(const std::string& folder, UINT message, DWORD processId);

// Starts the console from the registered folder in a normal window, passing
// the number of the registered message and this process's id. True when it
// started; nothing is done when the folder is not usable. A screenshot path
// (a host path without quotes) is handed on as "--screenshot", so that the
// console runs headless for its picture.
bool LaunchConsole(const std::string& screenshot = {});

}  // namespace fennagor
