// Quimbrel: the audio setup program.
//   Quimbrel [message [lParam [window [text]]]]
// With --screenshot FILE (and no display) it shows its dialog headless,
// writes it as a PNG and ends as if cancelled.
#include <cstring>
#include <string>

#include "SetupResources.h"
#include "qvdacnsl.h"
#include "zelq/automation.h"
#include "zelq/display.h"

namespace {

zelq::ResourceRegistrar g_resources(setupres::SetupResources);

std::string g_screenshot;

class SetupApp : public Cqvdacnsl {
 public:
  BOOL InitInstance() override {
    if (g_screenshot.empty()) return Cqvdacnsl::InitInstance();
    zelq::automation::Session session;
    session.OnIdle([] {
      HWND window = ::FindWindowA(nullptr, kSetupWindowTitle);
      if (!window) return false;
      zelq::WriteWindowPng(window, g_screenshot);
      ::PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    RunSetupProgram(SetupCommandLine{});
    return FALSE;
  }
};

SetupApp theApp;

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0) {
      g_screenshot = argv[i + 1];
      zelq::UseHeadlessDisplay();
      return AfxMain(1, argv);
    }
  return AfxMain(argc, argv);
}
