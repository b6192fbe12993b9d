// The timecode program's prefs file as a user or another program may leave
// it: read into its running window over the stand-in bus driver, and what
// that posts handled before the next input.
#include <memory>
#include <string>

#include "HoradialResources.h"
#include "SMPTEApplet.h"
#include "SMPTEConsole.h"
#include "SkinResources.h"
#include "fuzz_support.h"
#include "prefs_fuzz.h"
#include "skin/skin_table.h"
#include "zelq/clock.h"
#include "zelq/display.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/sim_config.h"

namespace {

std::shared_ptr<zelqbus::BusEngine> g_engine;
SMPTEApplet* g_applet = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::fuzz::ScratchRoot();
  zelq::SetTickCountOverride(1'000'000);
  if (!zelq::UseHeadlessDisplay()) abort();
  RegisterSkinBitmaps(zelq::kSkinTimecode);
  zelq::RegisterResources(HoradialResources());
  std::string error;
  g_engine = zelqbus::BusEngine::Create(zelqbus::SimConfig::Default(), &error);
  if (!g_engine) abort();
  g_engine->Install();
  g_applet = new SMPTEApplet;
  if (!g_applet->Create(kHoradialDialog) || !g_applet->Root()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* console = static_cast<SMPTEConsole*>(g_applet->Root());
  zelq::fuzz::LoadAsPrefsFile(*console, data, size);
  return 0;
}
