// Horadial: reads and generates SMPTE timecode and sets the frame rate and
// clock source of the interface. With --screenshot FILE it runs headless,
// writes its window (or the box it shows) as a PNG and ends.
#include "HoradialResources.h"
#include "SMPTEApplet.h"
#include "SkinResources.h"
#include "skin/skin_table.h"

namespace {

SMPTEApp theApp;
zelq::ResourceRegistrar resources(HoradialResources);

}  // namespace

int main(int argc, char** argv) {
  RegisterSkinBitmaps(zelq::kSkinTimecode);
  return AfxMainPictured(argc, argv);
}
