// pastrevo: installs (argument "InstallDriver") or removes the driver
// packages. With --screenshot FILE it runs headless without its pauses and
// writes its progress dialog at its last step (or the first box it shows)
// as a PNG.
#include <memory>
#include <string>

#include "install/command_line.h"
#include "pastrevo/ProgressDlg.h"
#include "pastrevo/SetupZelqBus.h"
#include "zelq/screenshot.h"

namespace {

std::unique_ptr<zelq::ScreenshotRun> g_screenshot;

// The pause after each progress text; a picture instead of the wait.
void Pause(DWORD milliseconds) {
  if (g_screenshot)
    g_screenshot->PictureNow();
  else
    Sleep(milliseconds);
}

pastrevo::CSetupZelqBus theApp(Pause);
zelq::ResourceRegistrar resources(pastrevo::SetupResources);

}  // namespace

int main(int argc, char** argv) {
  if (std::string path = zelq::ScreenshotArgument(argc, argv); !path.empty())
    g_screenshot = std::make_unique<zelq::ScreenshotRun>(path);
  std::string arguments = installers::ArgumentsOf(std::string(GetCommandLineA()));
  int code = AfxWinMain(GetModuleHandleA(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);
  g_screenshot.reset();
  return code;
}
