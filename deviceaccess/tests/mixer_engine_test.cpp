// The mixer model against the stand-in bus driver's engine: what the model
// sends comes back in the driver's own state and reaches the strips.
#include <cstring>

#include "memory_stream.h"
#include "mixer_fixture.h"
#include "zelqbus/bus_engine.h"

namespace {

// Drives the mixer model against a simulated bus engine and watches what returns through recording
// strips and a console. A change goes from the model to the engine, and the next Read fetches the
// engine's state, which updates the snapshot and calls the affected strips. Tests therefore call
// Read after their changes and before they look at the log or the snapshot. The clock is
// overridden, so time moves only when the fixture advances it.
class MixerEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriverFlagsForTest();
    zelq::SetTickCountOverride(1'000'000);
    std::string error;
    engine_ = zelqbus::BusEngine::Create(zelqbus::SimConfig::Default(), &error);
    ASSERT_TRUE(engine_) << error;
    engine_->Install();
    model = std::make_unique<FWMediator>();
    console.onInputRange = [this](int32_t first, int32_t count) {
      model->ClearChannelClients();
      for (int32_t j = 0; j < count; ++j) model->SetChannelClient(first + j, &strips[first + j]);
    };
    // The strips must all exist before the console is registered: its callback hands out their
    // addresses, and a vector that grew later would move them.
    for (int32_t i = 0; i < FWMediator::kChannelClientSlots; ++i) strips.emplace_back(log, i);
    model->SetBusClient(&console);
    model->SetVisibleInputs(0, 8);
    zelq::AdvanceTickCount(1000);
    // Takes in the engine's initial state, so that the first Read of a test logs only what the
    // test changed.
    Read();
  }
  // The model goes first, while the session and the engine it uses still exist. The engine may be
  // null if SetUp stopped at its assertion.
  void TearDown() override {
    model.reset();
    EndApiSession();
    if (engine_) engine_->Uninstall();
    zelq::ClearTickCountOverride();
    ResetDriverFlagsForTest();
  }
  // Clears the log first, so calls made before this read are dropped from the result.
  Log Read() {
    log.clear();
    uint32_t status = 0;
    EXPECT_TRUE(model->ReadMixerState(&status));
    EXPECT_EQ(status & MixerSnapshot::kInSync, MixerSnapshot::kInSync);
    return log;
  }

  Log log;
  std::vector<RecordingChannel> strips;
  RecordingBus console{log};
  std::unique_ptr<FWMediator> model;

 private:
  std::shared_ptr<zelqbus::BusEngine> engine_;
};

TEST_F(MixerEngineTest, ChangeComesBackToItsStripsOnly) {
  ASSERT_GE(model->InputCount(), 8);
  model->ChangeFader(3, 0, 0x1234, 0, true);
  model->ChangePan(4, 0, -20, kModPartner, true);
  Log calls = Read();
  ASSERT_FALSE(calls.empty());
  // The first character is the strip's input number, so this also rejects console entries, which
  // start with "bus". Input 5 belongs here because kModPartner gives it the mirrored pan of input
  // 4, 20 for -20.
  for (const std::string& c : calls) EXPECT_TRUE(c[0] == '3' || c[0] == '4' || c[0] == '5') << c;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "3 SetFader 4660"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "4 SetPan -20"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "5 SetPan 20"), calls.end());
  // The model's changes take the input first and then the bus, while the snapshot takes the bus
  // first.
  EXPECT_EQ(model->Snapshot().Fader(0, 3), 0x1234u);
}

TEST_F(MixerEngineTest, SettingsFileRestoresTheMixer) {
  model->ChangeFader(1, 2, 0x2000, kModPartner, true);
  model->ChangeMute(6, 1, true, kModAllBuses, true);
  model->SelectBus(3);
  model->ChangeBusLevel(0x0800, 0);
  Read();
  // A copy, so the reads that follow cannot alter the values to compare with.
  const MixerSnapshot saved = model->Snapshot();
  MemoryStream file;
  model->SaveSettings(file);

  model->ChangeFader(0, 2, 0, kModAllInputs | kModAllBuses, true);
  model->ChangeMute(6, 1, false, kModAllBuses, true);
  Read();
  // Proves that the mixer really left the saved state; otherwise a load that did nothing would
  // pass. Input 1 of bus 2 held 0x2000 when the file was saved.
  ASSERT_EQ(model->Snapshot().Fader(2, 1), 0u);

  file.Seek(0);
  model->LoadSettings(file, 1, 1);
  Read();
  for (int b = 0; b < kMixerBuses; ++b) {
    EXPECT_EQ(model->Snapshot().BusByte(b), saved.BusByte(b)) << b;
    EXPECT_EQ(model->Snapshot().BusLevel(b), saved.BusLevel(b)) << b;
    for (int i = 0; i < model->InputCount(); ++i) {
      EXPECT_EQ(model->Snapshot().Fader(b, i), saved.Fader(b, i)) << b << " " << i;
      EXPECT_EQ(model->Snapshot().InputBits(b, i), saved.InputBits(b, i)) << b << " " << i;
      EXPECT_EQ(model->Snapshot().PanByte(b, i), saved.PanByte(b, i)) << b << " " << i;
    }
  }
}

}  // namespace
