// Tavelorn, the mixer console. With a display it opens its window there;
// with --screenshot FILE it runs headless for a second of its own time,
// writes the window (or the box it shows) as a PNG and ends.
#include <memory>
#include <string>

#include "ConsoleResources.h"
#include "DorvelApp.h"
#include "DorvelDlg.h"
#include "zelq/screenshot.h"

namespace {

class TavelornApp : public DorvelApp {
 protected:
  void RunMainDialog() override {
    RegisterConsoleProgramResources();
    DorvelApp::RunMainDialog();
  }
};

TavelornApp g_app;

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<zelq::ScreenshotRun> screenshot;
  if (std::string path = zelq::ScreenshotArgument(argc, argv); !path.empty())
    screenshot = std::make_unique<zelq::ScreenshotRun>(path, [] {
      CWnd* main = AfxGetMainWnd();
      return main ? main->m_hWnd : nullptr;
    });
  return AfxMain(argc, argv);
}
