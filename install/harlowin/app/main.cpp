// harlowin: replaces the installed USB MIDI driver product by the package
// in the current folder. With --screenshot FILE it runs headless and writes the
// box it shows when the installation cannot be started (it has no other
// window).
#include <memory>
#include <string>

#include "harlowin/HarlowinWindow.h"
#include "install/command_line.h"
#include "zelq/screenshot.h"

namespace {
zelq::ResourceRegistrar resources(harlowin::Resources);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return harlowin::RunInstaller(instance); }

int main(int argc, char** argv) {
  std::unique_ptr<zelq::ScreenshotRun> screenshot;
  if (std::string path = zelq::ScreenshotArgument(argc, argv); !path.empty())
    screenshot = std::make_unique<zelq::ScreenshotRun>(path);
  std::string arguments = installers::ArgumentsOf(std::string(GetCommandLineA()));
  return WinMain(GetModuleHandleA(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);
}
