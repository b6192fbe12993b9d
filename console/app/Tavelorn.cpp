// Tavelorn, the mixer console. With a display it opens its window there;
// with --screenshot FILE it runs headless for a second of its own time,
// writes the window (or the box it shows) as a PNG and ends.
#include <iterator>

#include "ConsoleResources.h"
#include "ConsoleSkin.h"
#include "DorvelApp.h"
#include "DorvelDlg.h"
#include "zelq/resources.h"

namespace {

class TavelornApp : public DorvelApp {
 protected:
  void RunMainDialog() override {
    RegisterConsoleProgramResources();
    zelq::PrepareBitmaps(AfxGetResourceHandle(), {std::begin(console_skin::kFirstPaintLargest),
                                                  std::end(console_skin::kFirstPaintLargest)});
    DorvelApp::RunMainDialog();
  }
};

TavelornApp g_app;

}  // namespace

int main(int argc, char** argv) { return AfxMainPictured(argc, argv); }
