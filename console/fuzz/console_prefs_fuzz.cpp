// The console's prefs file as a user or another program may leave it: read
// into the running console window over the stand-in bus driver, as at
// start-up, and what that posts handled before the next input.
#include <memory>
#include <string>

#include "ConsoleDialogs.h"
#include "ConsoleResources.h"
#include "DorvelConsole.h"
#include "DorvelDlg.h"
#include "fuzz_support.h"
#include "prefs_fuzz.h"
#include "zelq/clock.h"
#include "zelq/display.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/sim_config.h"

namespace {

class NoDialogs : public ConsoleDialogs {
  void RunLoadPreset(FWMediator&) override {}
  void RunSavePreset(FWMediator&) override {}
  void WithSettingsFile(bool, const std::function<void(CStream&)>&) override {}
};

constexpr char kInterfaces[] =
    "[interface]\nmodel = 2\nid = 0x0001F5A002000001\nname = Desk\n"
    "mix-inputs = Analog 8, Mic 2, S/PDIF 2, ADAT 8\ndestinations = Main 1-2, Phones, Line 3-4, Line 5-6\n"
    "[interface]\nmodel = 4\nid = 0x0001F5A004000002\nname = Booth\n";

std::shared_ptr<zelqbus::BusEngine> g_engine;
DorvelDlg* g_dialog = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::fuzz::ScratchRoot();
  zelq::SetTickCountOverride(1'000'000);
  if (!zelq::UseHeadlessDisplay()) abort();
  RegisterConsoleProgramResources();
  zelqbus::SimConfig config;
  std::string error;
  if (!zelqbus::SimConfig::Parse(kInterfaces, &config, &error)) abort();
  g_engine = zelqbus::BusEngine::Create(config, &error);
  if (!g_engine) abort();
  g_engine->Install();
  DorvelDlg::RegisterWindowClass();
  g_dialog = new DorvelDlg(std::make_unique<NoDialogs>());
  if (!g_dialog->Create(DorvelDlg::kTemplate) || !g_dialog->Console()) abort();
#ifndef ZELQ_FUZZ_REPLAY
  // Hidden, the console still lays out, resizes and sets up its strips and
  // bus for every input, but paints nothing: painting was nine tenths of a
  // run. The corpus replay keeps it shown, so every kept input is painted.
  g_dialog->ShowWindow(SW_HIDE);
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DorvelConsole* console = g_dialog->Console();
  zelq::fuzz::LoadAsPrefsFile(*console, data, size);
  return 0;
}
