// Horadial: reads and generates SMPTE timecode and sets the frame rate and
// clock source of the interface. With --screenshot FILE it runs headless,
// writes its window (or the box it shows) as a PNG and ends.
#include <memory>

#include "HoradialResources.h"
#include "SMPTEApplet.h"
#include "SkinResources.h"
#include "skin/skin_table.h"
#include "zelq/screenshot.h"

namespace {

SMPTEApp theApp;
zelq::ResourceRegistrar resources(HoradialResources);

}  // namespace

int main(int argc, char** argv) {
  RegisterSkinBitmaps(zelq::kSkinTimecode);
  std::unique_ptr<zelq::ScreenshotRun> screenshot;
  if (std::string path = zelq::ScreenshotArgument(argc, argv); !path.empty())
    screenshot = std::make_unique<zelq::ScreenshotRun>(path, [] {
      CWnd* main = AfxGetMainWnd();
      return main ? main->m_hWnd : nullptr;
    });
  return AfxMain(argc, argv);
}
