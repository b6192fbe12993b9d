// The window demo program. With a display it opens real windows; with
// --screenshot FILE it runs headless for a second of its own time, writes
// the window as a PNG and ends.
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo_console.h"
#include "zelq/automation.h"
#include "zelq/clock.h"
#include "zelq/display.h"

namespace {

std::string g_screenshot;

class DemoApp : public CWinApp {
 public:
  DemoApp() : CWinApp("Zelq Window Demo") {}

  BOOL InitInstance() override {
    demo::RegisterDemo(AfxGetResourceHandle());
    demo::ConsoleDlg dlg;
    m_pMainWnd = &dlg;
    if (g_screenshot.empty()) {
      dlg.DoModal();
      return FALSE;
    }
    // Thirty heartbeats on a clock of our own, then the picture.
    zelq::SetTickCountOverride(1000);
    zelq::automation::Session session;
    int steps = 0;
    session.OnIdle([&] {
      zelq::AdvanceTickCount(33);
      if (++steps == 30) {
        zelq::WriteWindowPng(dlg.m_hWnd, g_screenshot);
        dlg.PostMessage(WM_CLOSE);
      }
      return true;
    });
    dlg.DoModal();
    return FALSE;
  }
};

DemoApp g_app;

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0) {
      g_screenshot = argv[i + 1];
      setenv("ZELQ_HEADLESS", "1", 1);
    }
  return AfxMain(argc, argv);
}
