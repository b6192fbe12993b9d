// Horadial: reads and generates SMPTE timecode and sets the frame rate and
// clock source of the interface.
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
  return AfxMain(argc, argv);
}
