// The console's dialogs over the mixer model and the stand-in bus driver's
// engine in this process: headless windows, the dialogs' resources, and
// what the driver was sent, as "Name field field ... [text]".
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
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
#include "engine_machine.h"
#include "window_items.h"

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
    ASSERT_TRUE(machine_.Start(Interfaces()));
    model = std::make_unique<FWMediator>();
    Mark();
  }
  void TearDown() override {
    model.reset();
    EndApiSession();
    machine_.Stop();
    zelq::ClearTickCountOverride();
    ResetDriverFlagsForTest();
  }

  // The first interface, under the engine's lock.
  template <class Fn>
  auto OnDevice(Fn&& fn, uint32_t index = 0) {
    return machine_.OnDevice(std::forward<Fn>(fn), index);
  }
  // The whole simulated machine, under the engine's lock.
  template <class Fn>
  auto OnMachine(Fn&& fn) {
    return machine_.With(std::forward<Fn>(fn));
  }
  void SetFault(ApiOpcode opcode, const zelqbus::Fault& fault) { machine_.SetFault(opcode, fault); }
  static zelqbus::Fault Failing(int32_t code) { return zelq::testing::EngineMachine::Failing(code, "zelqmix.c"); }
  static zelqbus::Fault Ignoring() { return zelq::testing::EngineMachine::Ignoring(); }
  static zelqbus::Fault Answering(uint32_t answer) { return zelq::testing::EngineMachine::Answering(answer); }
  void ClearFaults() { machine_.ClearFaults(); }

  // Forgets what was sent so far.
  void Mark() { machine_.Mark(); }
  // What was sent since the mark; without the reads when changesOnly.
  Log Sent(bool changesOnly = true) {
    Log out;
    for (const auto& e : machine_.SentSinceMark()) {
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
  zelq::testing::EngineMachine machine_;
};

using zelq::testing::ComboItems;
using zelq::testing::WindowText;

}  // namespace ctest
