// pastrevo: installs (argument "InstallDriver") or removes the driver
// packages.
#include <string>

#include "install/command_line.h"
#include "pastrevo/ProgressDlg.h"
#include "pastrevo/SetupZelqBus.h"

namespace {

pastrevo::CSetupZelqBus theApp;
zelq::ResourceRegistrar resources(pastrevo::SetupResources);

}  // namespace

int main() {
  std::string arguments = installers::ArgumentsOf(std::string(GetCommandLineA()));
  return AfxWinMain(GetModuleHandleA(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);
}
