// The stand-in bus driver's engine in the test's process: the machine that
// a configuration text describes, served to the programs' driver session;
// the faults it plays, and what it was sent since a mark.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ApiCommands.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/command_log.h"

namespace zelq::testing {

class EngineMachine {
 public:
  // Serves the machine the text describes from now on.
  ::testing::AssertionResult Start(const std::string& text) {
    zelqbus::SimConfig config;
    std::string error;
    if (!zelqbus::SimConfig::Parse(text, &config, &error)) return ::testing::AssertionFailure() << error;
    engine_ = zelqbus::BusEngine::Create(config, &error);
    if (!engine_) return ::testing::AssertionFailure() << error;
    engine_->Install();
    return ::testing::AssertionSuccess();
  }
  // Stops serving; the driver session must have ended first.
  void Stop() {
    if (engine_) engine_->Uninstall();
  }

  // The whole simulated machine, under the engine's lock.
  template <class Fn>
  auto With(Fn&& fn) {
    return engine_->With([&](zelqbus::SimMachine& m) { return fn(m); });
  }
  // One interface, under the engine's lock.
  template <class Fn>
  auto OnDevice(Fn&& fn, uint32_t index = 0) {
    return engine_->With([&](zelqbus::SimMachine& m) { return fn(*m.Devices().At(index)); });
  }

  void SetFault(ApiOpcode opcode, const zelqbus::Fault& fault) {
    With([&](zelqbus::SimMachine& m) { m.Faults().Set(static_cast<uint32_t>(opcode), fault); });
  }
  void ClearFaults() {
    With([](zelqbus::SimMachine& m) { m.Faults().ClearAll(); });
  }
  // A refusal with the code, named after the bus driver's source file.
  static zelqbus::Fault Failing(int32_t code, std::string file) {
    zelqbus::Fault f;
    f.code = code;
    f.file = std::move(file);
    return f;
  }
  // The command is taken and does nothing.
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

  // Forgets what was sent so far.
  void Mark() {
    mark_ = With([](zelqbus::SimMachine& m) { return m.Log().LastSequence(); });
  }
  // What was sent since the mark.
  std::vector<zelqbus::LoggedCommand> SentSinceMark() {
    return With([&](zelqbus::SimMachine& m) { return m.Log().Since(mark_); });
  }

 private:
  std::shared_ptr<zelqbus::BusEngine> engine_;
  uint64_t mark_ = 0;
};

}  // namespace zelq::testing
