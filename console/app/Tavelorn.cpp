// Tavelorn, the mixer console. With a display it opens its window there;
// with --screenshot FILE it runs headless for a second of its own time,
// writes the window (or the box it shows) as a PNG and ends.
#include "ConsoleResources.h"
#include "DorvelApp.h"
#include "DorvelDlg.h"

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

int main(int argc, char** argv) { return AfxMainPictured(argc, argv); }
