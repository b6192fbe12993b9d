// harlowin: replaces the installed USB MIDI driver product by the package
// beside the program.
#include <string>

#include "harlowin/harlowin.h"
#include "install/command_line.h"
#include "windows.h"

// Reads no arguments. Ends with 0 once the installation has started, else 1.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return harlowin::ReplaceMsiProduct() ? 0 : 1; }

int main() {
  std::string arguments = installers::ArgumentsOf(std::string(GetCommandLineA()));
  return WinMain(nullptr, nullptr, arguments.data(), SW_SHOWNORMAL);
}
