// A mixer model over the fake mixer, with recording clients that write one
// shared log ("3 SetFader 100" for input 3's strip, "bus RefreshAll" for the
// console, "host UpdateSurfaces" for the plug-in host).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DriverFlags.h"
#include "DriverSession.h"
#include "FWMediator.h"
#include "FakeMixer.h"
#include "zelq/clock.h"

using Log = std::vector<std::string>;

// Builds the mixer model over a fake mixer and records its calls to strips, console and plug-in
// host as text lines in one log, so a test can check the order across clients as well as the
// values. A test configures the fake, calls Model to build and connect the model, makes its
// changes and then calls Read to apply the fake's state and get the calls this caused. The clock
// is overridden and the hold-off is a plain flag, so timing is under the test's control. Bools are
// logged as 0 or 1.
class RecordingChannel final : public ChannelClient {
 public:
  RecordingChannel(Log& log, int32_t input) : log_(log), prefix_(std::to_string(input) + " ") {}
  void SetMeter(uint32_t level) override { Add("SetMeter", level); }
  void SetSolo(bool on) override { Add("SetSolo", on); }
  void SetMute(bool on) override { Add("SetMute", on); }
  void SetBoost(bool on) override { Add("SetBoost", on); }
  void SetInputLevel(bool on) override { Add("SetInputLevel", on); }
  void SetPan(int32_t pan) override { Add("SetPan", pan); }
  void SetFader(uint32_t level) override { Add("SetFader", level); }
  void SetTalkbackMic(bool on) override { Add("SetTalkbackMic", on); }
  void SetListenbackMic(bool on) override { Add("SetListenbackMic", on); }
  void SetTrim(int32_t position, bool mark) override { Add("SetTrim", position, mark); }
  void SetPad(bool on) override { Add("SetPad", on); }
  void SetPhaseInvert(bool on) override { Add("SetPhaseInvert", on); }

 private:
  void Add(const char* what, int64_t a) { log_.push_back(prefix_ + what + " " + std::to_string(a)); }
  void Add(const char* what, int64_t a, int64_t b) {
    log_.push_back(prefix_ + what + " " + std::to_string(a) + " " + std::to_string(b));
  }
  // A reference to the fixture's log, which must outlive the strip and must not be replaced by
  // another object.
  Log& log_;
  std::string prefix_;
};

// Plays three roles for the model at once and tells them apart by prefix: "bus" for the console,
// "host" for the plug-in host and "prompt" for the question about a bus name.
class RecordingBus : public BusClient, public PlugInHostClient, public RenameBusPrompt {
 public:
  explicit RecordingBus(Log& log) : log_(log) {}
  void RefreshLayout() override { Add("RefreshLayout"); }
  void SetInputRange(int32_t first, int32_t visible, int32_t total) override {
    Add("SetInputRange " + std::to_string(first) + " " + std::to_string(visible) + " " + std::to_string(total));
    // Runs after the entry is logged, so anything the callback causes appears behind the range
    // that caused it. An empty callback is allowed.
    if (onInputRange) onInputRange(first, visible);
  }
  void SetMasterFader(uint32_t level) override { Add("SetMasterFader " + std::to_string(level)); }
  void SetMasterClip(uint32_t l, uint32_t r) override { Add("SetMasterClip " + Pair(l, r)); }
  void SetMasterMeters(uint32_t l, uint32_t r) override { Add("SetMasterMeters " + Pair(l, r)); }
  void RefreshAll() override { Add("RefreshAll"); }
  void SetSoloActive(bool on) override { Add("SetSoloActive " + std::to_string(on)); }
  void ShowIncludeComputerOutput(bool on) override { Add("ShowIncludeComputerOutput " + std::to_string(on)); }
  void ShowTalkback(bool on) override { Add("ShowTalkback " + std::to_string(on)); }
  void ShowListenback(bool on) override { Add("ShowListenback " + std::to_string(on)); }
  void ShowTalkbackLink(bool on) override { Add("ShowTalkbackLink " + std::to_string(on)); }

  void UpdateSurfaces(const MixerSnapshot& state) override {
    log_.push_back("host UpdateSurfaces " + std::to_string(state.Fader(0, 0)));
  }
  void BroadcastRefresh() override { log_.push_back("host BroadcastRefresh"); }

  // Answers at once with the prepared values. The new name is written even when renameOk is false,
  // so a test of a cancelled prompt can check that the model ignores it.
  bool EditBusName(const char* current, std::string* edited) override {
    log_.push_back(std::string("prompt ") + current);
    *edited = renameTo;
    return renameOk;
  }

  std::function<void(int32_t, int32_t)> onInputRange;
  std::string renameTo;
  bool renameOk = true;

 private:
  static std::string Pair(uint32_t a, uint32_t b) { return std::to_string(a) + " " + std::to_string(b); }
  void Add(const std::string& what) { log_.push_back("bus " + what); }
  Log& log_;
};

// The UI's hold-off as the model reads it: held from the model's start until
// a test lets it pass.
class FakeHoldOff final : public HoldOffClient {
 public:
  bool HoldOffActive() override { return active; }
  void HoldOffRestart() override {
    ++restarts;
    active = true;
  }

  bool active = false;
  int restarts = 0;
};

// Owns the fake driver, the fake mixer and the recording clients, but leaves the model to Model,
// so that a test can first configure what the model will find when it starts.
class MixerTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kStartMs = 1'000'000;

  void SetUp() override {
    ResetDriverFlagsForTest();
    zelq::SetTickCountOverride(kStartMs);
    // The driver comes before the fake mixer, which is built on it, and the clock is fixed before
    // either of them exists.
    driver_ = FakeBusDriver::Install();
    fake = std::make_unique<FakeMixer>(*driver_);
    for (int32_t i = 0; i < FWMediator::kChannelClientSlots; ++i) strips.emplace_back(log, i);
  }

  void TearDown() override {
    // The model is destroyed while the session, the driver and the overridden clock are still
    // there; the session then ends before its driver is uninstalled.
    model_.reset();
    EndApiSession();
    driver_->Uninstall();
    zelq::ClearTickCountOverride();
    ResetDriverFlagsForTest();
  }

  // The model over the fake as configured so far, with the console, strips
  // for the visible inputs and the plug-in host registered, the hold-off
  // passed and both logs empty.
  FWMediator& Model(int32_t firstVisible = 0, int32_t visible = 8) {
    model_ = std::make_unique<FWMediator>(nullptr, &holdOff);
    // Must be set before the console is registered, or a range reported on registration would
    // connect no strips. The old clients are cleared first, so strips that left the range hear
    // nothing more: with first 4 and count 8, inputs 4 to 11 are connected.
    console.onInputRange = [this](int32_t first, int32_t count) {
      model_->ClearChannelClients();
      for (int32_t j = 0; j < count; ++j) model_->SetChannelClient(first + j, &strips[first + j]);
    };
    model_->SetBusClient(&console);
    model_->SetRenameBusPrompt(&console);
    model_->SetVisibleInputs(firstVisible, visible);
    PassHoldOff();
    // Drops the calls and requests of the setup, so a test's logs start with its own actions.
    Clear();
    return *model_;
  }

  void Clear() {
    log.clear();
    fake->ClearLog();
  }
  // Needs both steps: the flag ends the hold-off that the model asks about, and the clock moves on
  // by a full second for whatever the model times itself.
  void PassHoldOff() {
    holdOff.active = false;
    zelq::AdvanceTickCount(1000);
  }

  // A read that applies what the fake holds; the client calls it caused.
  Log Read() {
    log.clear();
    uint32_t status = 0;
    EXPECT_TRUE(model_->ReadMixerState(&status));
    return log;
  }

  // A state with every field distinct and in range.
  static MixerSnapshot Busy() {
    // The values mix bus and input so that swapped indexes show up. Bus 2, input 3 gets fader
    // 2030, pan 65 and bits 1, while bus 3, input 2 gets fader 3020 and pan 63.
    MixerSnapshot s{};
    for (int b = 0; b < kMixerBuses; ++b) {
      for (int i = 0; i < kMixerInputs; ++i) {
        s.buses[b].inputs[i].fader = static_cast<uint32_t>(1000 * b + 10 * i);
        s.buses[b].inputs[i].pan = static_cast<uint8_t>(64 + i - b);
        s.buses[b].inputs[i].bits = static_cast<uint8_t>((i + b) & 3);
      }
      s.buses[b].level = 0x2000u + static_cast<uint32_t>(b);
      s.buses[b].destinationMute = static_cast<uint8_t>(b + 1);
    }
    // The set bits are 3, 9 and 16: boost takes the bit of its input number, input level starts at
    // bit 8, so input 1 is bit 9, and computer output is bit 16.
    s.switches = 0x0001'0208;  // boost of input 3, level of input 1, computer output
    s.status = MixerSnapshot::kInSync;
    // Odd inputs get 0x21 and even ones 0, so neighbouring inputs differ.
    for (int i = 0; i < kMixerInputs; ++i) s.inputWords[i][1] = static_cast<uint8_t>(i % 2 ? 0x20 | 1 : 0);
    return s;
  }

  // Declared ahead of the strips and the console, which keep references to it, so it is built
  // before them and destroyed after them.
  Log log;
  std::vector<RecordingChannel> strips;
  RecordingBus console{log};
  FakeHoldOff holdOff;
  std::unique_ptr<FakeMixer> fake;

 private:
  std::shared_ptr<FakeBusDriver> driver_;
  std::unique_ptr<FWMediator> model_;
};
