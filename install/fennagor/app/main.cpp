// fennagor: starts the mixer console from the folder ConsolePath names.
// It has no window; with --screenshot FILE the console it starts runs
// headless and writes its picture there.
#include <string>

#include "fennagor/fennagor.h"
#include "install/command_line.h"
#include "windows.h"
#include "zelq/screenshot.h"

namespace {
std::string g_screenshot;
}

// Reads no arguments. Ends with 0 when the console was started, else 1.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return fennagor::LaunchConsole(g_screenshot) ? 0 : 1; }

int main(int argc, char** argv) {
  g_screenshot = zelq::ScreenshotArgument(argc, argv);
  if (g_screenshot.find('"') != std::string::npos) return 1;
  std::string arguments = installers::ArgumentsOf(std::string(GetCommandLineA()));
  return WinMain(GetModuleHandleA(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);
}
