// Tavelorn, the mixer console. With a display it opens its window there;
// with --screenshot FILE it runs headless for a second of its own time,
// writes the window (or the box it shows) as a PNG and ends.
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "ConsoleResources.h"
#include "ConsoleSkin.h"
#include "DorvelApp.h"
#include "DorvelDlg.h"
#include "windows.h"
#include "zelq/display.h"
#include "zelq/resources.h"

namespace {

// The display and the registry, each opened once per process, are opened
// on threads of their own while the window signs in with the driver: the
// window's creation and the plug-in host's first read would otherwise wait
// for each in turn. What the threads open is what those would open.
class OpenAhead {
 public:
  OpenAhead() {
    Start([] { zelq::CurrentDisplay(); });
    Start([] {
      HKEY key = nullptr;
      if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key) == ERROR_SUCCESS) ::RegCloseKey(key);
    });
  }
  ~OpenAhead() {
    for (std::thread& t : threads_) t.join();
  }

 private:
  template <class Work>
  void Start(Work work) {
    try {
      threads_.emplace_back(work);
    } catch (const std::system_error&) {
      // No thread: the start-up opens it when it comes to it.
    }
  }
  std::vector<std::thread> threads_;
};

class TavelornApp : public DorvelApp {
 protected:
  void RunMainDialog() override {
    OpenAhead ahead;
    RegisterConsoleProgramResources();
    zelq::PrepareBitmaps(AfxGetResourceHandle(), {std::begin(console_skin::kFirstPaintLargest),
                                                  std::end(console_skin::kFirstPaintLargest)});
    DorvelApp::RunMainDialog();
  }
};

TavelornApp g_app;

}  // namespace

int main(int argc, char** argv) { return AfxMainPictured(argc, argv); }
