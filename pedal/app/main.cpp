// Nembrosa: the pedal service. Takes no arguments; runs without a visible
// window until its window is closed or the session ends. With --screenshot
// FILE it runs headless for a second of its own time and ends: it has no
// window to picture unless it shows a box.
#include <memory>
#include <string>

#include "QVDAKeysApp.h"
#include "zelq/screenshot.h"

namespace {
QVDAKeysApp theApp;
}

int main(int argc, char** argv) {
  std::unique_ptr<zelq::ScreenshotRun> screenshot;
  if (std::string path = zelq::ScreenshotArgument(argc, argv); !path.empty())
    screenshot = std::make_unique<zelq::ScreenshotRun>(path, [] {
      CWnd* main = AfxGetMainWnd();
      return main ? main->m_hWnd : nullptr;
    });
  return AfxMain(argc, argv);
}
