// Tavelorn, the mixer console. With a display it opens its window there;
// with --screenshot FILE it runs headless for a second of its own time,
// writes the window as a PNG and ends.
#include <cstdlib>
#include <cstring>
#include <string>

#include "ConsoleResources.h"
#include "DorvelApp.h"
#include "DorvelDlg.h"
#include "zelq/automation.h"
#include "zelq/clock.h"
#include "zelq/display.h"

namespace {

std::string g_screenshot;

class TavelornApp : public DorvelApp {
 protected:
  void RunMainDialog() override {
    RegisterConsoleProgramResources();
    if (g_screenshot.empty()) {
      DorvelApp::RunMainDialog();
      return;
    }
    // Thirty heartbeats on a clock of our own, then the picture.
    zelq::SetTickCountOverride(1000);
    zelq::automation::Session session;
    int steps = 0;
    session.OnIdle([&] {
      zelq::AdvanceTickCount(33);
      CWnd* main = AfxGetMainWnd();
      if (++steps == 30 && main && main->m_hWnd) {
        zelq::WriteWindowPng(main->m_hWnd, g_screenshot);
        main->PostMessage(WM_CLOSE);
      }
      return true;
    });
    DorvelApp::RunMainDialog();
  }
};

TavelornApp g_app;

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0) {
      g_screenshot = argv[i + 1];
      setenv("ZELQ_HEADLESS", "1", 1);
    }
  return AfxMain(argc, argv);
}
