// The controls demo program: the dialog with every control. With a display it
// is a real window; with --screenshot FILE it runs headless, writes the
// dialog as a PNG and ends.
#include <cstring>
#include <string>

#include "controls_demo.h"
#include "zelq/automation.h"
#include "zelq/display.h"

namespace {

std::string g_screenshot;

class DemoApp : public CWinApp {
 public:
  DemoApp() : CWinApp("Zelq Controls Demo") {}

  BOOL InitInstance() override {
    controlsdemo::RegisterDemo(AfxGetResourceHandle());
    controlsdemo::DemoDialog dlg;
    m_pMainWnd = &dlg;
    if (g_screenshot.empty()) {
      dlg.DoModal();
      return FALSE;
    }
    zelq::automation::Session session;
    session.OnIdle([&] {
      if (!dlg.m_hWnd) return false;
      zelq::WriteWindowPng(dlg.m_hWnd, g_screenshot);
      dlg.PostMessage(WM_COMMAND, IDCANCEL);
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
      zelq::UseHeadlessDisplay();
    }
  return AfxMain(1, argv);
}
