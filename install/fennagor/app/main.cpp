// fennagor: starts the mixer console from the folder ConsolePath names.
#include <string>

#include "fennagor/fennagor.h"
#include "install/command_line.h"
#include "windows.h"

// Reads no arguments. Ends with 0 when the console was started, else 1.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return fennagor::LaunchConsole() ? 0 : 1; }

int main() {
  std::string arguments = installers::ArgumentsOf(std::string(GetCommandLineA()));
  return WinMain(GetModuleHandleA(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);
}
