// Quimbrel: the audio setup program.
//   Quimbrel [message [lParam [window [text]]]]
// With --screenshot FILE it shows its dialog headless (no broadcast), writes
// it (or the box it shows) as a PNG and ends as if cancelled.
#include <memory>
#include <string>

#include "SetupResources.h"
#include "qvdacnsl.h"
#include "zelq/screenshot.h"

namespace {

zelq::ResourceRegistrar g_resources(setupres::SetupResources);

Cqvdacnsl theApp;

}  // namespace

int main(int argc, char** argv) {
  if (std::string path = zelq::ScreenshotArgument(argc, argv); !path.empty()) {
    zelq::ScreenshotRun screenshot(path, [] { return ::FindWindowA(nullptr, kSetupWindowTitle); });
    int result = AfxMain(1, argv);
    // A second start only brings the first one's window to the front.
    if (!screenshot.written() && ::FindWindowA(nullptr, kSetupWindowTitle))
      screenshot.Explain("another Quimbrel is running; its window was brought to the front");
    return result;
  }
  return AfxMain(argc, argv);
}
