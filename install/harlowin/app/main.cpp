// harlowin: replaces the installed USB MIDI driver product by the package
// beside the program.
#include <string>

#include "harlowin/HarlowinWindow.h"
#include "install/command_line.h"

namespace {
zelq::ResourceRegistrar resources(harlowin::Resources);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return harlowin::RunInstaller(instance); }

int main() {
  std::string arguments = installers::ArgumentsOf(std::string(GetCommandLineA()));
  return WinMain(GetModuleHandleA(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);
}
