// The console's dialogs over the mixer model and the stand-in bus driver's
// engine in this process: headless windows, the dialogs' resources, and
// what the driver was sent, as "Name field field ... [text]".
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ApiCommands.h"
#include "DriverFlags.h"
#include "DriverSession.h"
#include "FWMediator.h"
#include "PresetDialogResources.h"
#include "TalkbackResources.h"
#include "framework_test_util.h"
#include "zelq/automation.h"
#include "zelq/clock.h"
#include "zelq/display.h"
#include "zelqbus/bus_engine.h"

namespace ctest {

namespace ui = zelq::automation;
using Log = std::vector<std::string>;

// Two interfaces: a model 2 with four destinations and a model 4.
inline constexpr char kTwoInterfaces[] =
    "[interface]\n"
    "model = 2\n"
    "id = 0x0001F5A002000001\n"
    "name = Desk\n"
    "mix-inputs = Analog 8, Mic 2, S/PDIF 2, ADAT 8\n"
    "destinations = Main 1-2, Phones, Line 3-4, Line 5-6\n"
    "[interface]\n"
    "model = 4\n"
    "id = 0x0001F5A004000002\n"
    "name = Booth\n";

class EngineTest : public ::testing::Test {
 protected:
  // The simulated machine's interfaces, as the engine's configuration.
  virtual std::string Interfaces() const { return kTwoInterfaces; }

  void SetUp() override {
    ResetDriverFlagsForTest();
    zelq::SetTickCountOverride(1'000'000);
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    fwtest::RegisterSkinOnce();
    zelq::ResourceTables tables;
    AddTalkbackResources(tables);
    AddPresetDialogResources(tables);
    zelq::RegisterResources(tables);
    zelqbus::SimConfig config;
    std::string error;
    ASSERT_TRUE(zelqbus::SimConfig::Parse(Interfaces(), &config, &error)) << error;
    engine_ = zelqbus::BusEngine::Create(config, &error);
    ASSERT_TRUE(engine_) << error;
    engine_->Install();
    model = std::make_unique<FWMediator>();
    Mark();
  }
  void TearDown() override {
    model.reset();
    EndApiSession();
    if (engine_) engine_->Uninstall();
    zelq::ClearTickCountOverride();
    ResetDriverFlagsForTest();
  }

  // The first interface, under the engine's lock.
  template <class Fn>
  auto OnDevice(Fn&& fn, uint32_t index = 0) {
    return engine_->With([&](zelqbus::SimMachine& m) { return fn(*m.Devices().At(index)); });
  }
  // The whole simulated machine, under the engine's lock.
  template <class Fn>
  auto OnMachine(Fn&& fn) {
    return engine_->With([&](zelqbus::SimMachine& m) { return fn(m); });
  }
  void SetFault(ApiOpcode opcode, const zelqbus::Fault& fault) {
    engine_->With([&](zelqbus::SimMachine& m) { m.Faults().Set(static_cast<uint32_t>(opcode), fault); });
  }
  static zelqbus::Fault Failing(int32_t code) {
    zelqbus::Fault f;
    f.code = code;
    f.file = "zelqmix.c";
    return f;
  }
  static zelqbus::Fault Ignoring() {
    zelqbus::Fault f;
    f.ignore = true;
    return f;
  }
  static zelqbus::Fault Answering(uint32_t answer) {
    zelqbus::Fault f;
    f.answer = answer;
    return f;
  }
  void ClearFaults() {
    engine_->With([](zelqbus::SimMachine& m) { m.Faults().ClearAll(); });
  }

  // Forgets what was sent so far.
  void Mark() {
    mark_ = engine_->With([](zelqbus::SimMachine& m) { return m.Log().LastSequence(); });
  }
  // What was sent since the mark; without the reads when changesOnly.
  Log Sent(bool changesOnly = true) {
    auto entries = engine_->With([&](zelqbus::SimMachine& m) { return m.Log().Since(mark_); });
    Log out;
    for (const auto& e : entries) {
      const ApiCommandInfo* info = FindApiCommand(e.opcode);
      std::string name = info ? info->name : std::to_string(e.opcode);
      if (changesOnly && (name.rfind("Get", 0) == 0 || name.rfind("Is", 0) == 0 || name.rfind("Has", 0) == 0)) continue;
      for (uint32_t f = 0; info && f < info->fieldCount && f < e.fields.size(); ++f)
        if (info->fields[f].kind == ApiFieldKind::Uint32) name += " " + std::to_string(e.fields[f]);
      if (!e.text.empty()) name += " " + e.text;
      out.push_back(name);
    }
    return out;
  }

  std::unique_ptr<FWMediator> model;

 private:
  std::shared_ptr<zelqbus::BusEngine> engine_;
  uint64_t mark_ = 0;
};

inline std::string WindowText(HWND window) {
  char text[256] = "";
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

// The items of a combo box.
inline Log ComboItems(HWND combo) {
  Log items;
  const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[256] = "";
    ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

}  // namespace ctest
