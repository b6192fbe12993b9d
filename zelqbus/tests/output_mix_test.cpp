// What an interface puts on its outputs: each bus's mix of the input
// signals at the pair of outputs its destination names, through the gains
// its meters hear, and the gain on what the computer played there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "zelqbus/sim_machine.h"

namespace zelqbus {
namespace {

class OutputMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    machine = SimMachine::Create(SimConfig::Default(), &error);
    ASSERT_TRUE(machine) << error;
    device = machine->Devices().At(0);
    rate = machine->Clock().Rate();
    ASSERT_TRUE(device->Signals().Set(0, {SignalKind::kSine, 0x4000, 1000}).ok());
  }

  void Mix(uint64_t start = 4800, uint32_t rateNow = 0) {
    device->MixOutputs(start, kCount, rateNow ? rateNow : rate, &outputs);
    ASSERT_EQ(outputs.size(), device->Outputs().size());
  }

  // The largest gap between output o and gain times input 0's samples.
  double Off(uint32_t o, double gain) {
    const float* x = device->InputSpan(0);
    EXPECT_TRUE(x);
    if (!x) return 1.0;
    double off = 0.0;
    for (uint32_t k = 0; k < kCount; ++k) {
      const double got = outputs[o].added.empty() ? 0.0 : outputs[o].added[k];
      off = std::max(off, std::fabs(got - gain * x[k]));
    }
    return off;
  }

  float Peak(uint32_t o) {
    float peak = 0.0f;
    for (float v : outputs[o].added) peak = std::max(peak, std::fabs(v));
    return peak;
  }

  static constexpr uint32_t kCount = 480;
  std::unique_ptr<SimMachine> machine;
  SimDevice* device = nullptr;
  uint32_t rate = 0;
  std::vector<OutputMix> outputs;
};

TEST_F(OutputMixTest, BusOnesOutputsFollowFaderPanMuteSoloAndTheBusMaster) {
  // Input 1 carries the sine; bus 1 reaches outputs 1-2. Faders and levels
  // in Q15 act as (g / 0x8000)^2, so half a fader is a quarter of the sound.
  struct Case {
    const char* what;
    std::function<void(DspMixer&)> set;
    double left, right;
  };
  const Case cases[] = {
      {"from the factory", [](DspMixer&) {}, 1.0, 1.0},
      {"fader at half", [](DspMixer& m) { m.SetFader(0, 0, 0x4000); }, 0.25, 0.25},
      {"fader down", [](DspMixer& m) { m.SetFader(0, 0, 0); }, 0.0, 0.0},
      {"another bus's fader", [](DspMixer& m) { m.SetFader(1, 0, 0x4000); }, 1.0, 1.0},
      {"pan hard left", [](DspMixer& m) { m.SetPan(0, 0, 0); }, 1.0, 0.0},
      {"pan half right", [](DspMixer& m) { m.SetPan(0, 0, 96); }, 0.5, 1.0},
      {"muted", [](DspMixer& m) { m.SetMute(0, 0, 1); }, 0.0, 0.0},
      {"muted on another bus", [](DspMixer& m) { m.SetMute(1, 0, 1); }, 1.0, 1.0},
      {"another input soloed", [](DspMixer& m) { m.SetSolo(0, 1, 1); }, 0.0, 0.0},
      {"soloed itself", [](DspMixer& m) { m.SetSolo(0, 0, 1), m.SetSolo(0, 1, 1); }, 1.0, 1.0},
      {"bus level at half", [](DspMixer& m) { m.SetBusLevel(0, 0x4000); }, 0.25, 0.25},
      {"bus muted", [](DspMixer& m) { m.SetBusMute(0, 1); }, 0.0, 0.0},
      {"fader and bus level", [](DspMixer& m) { m.SetFader(0, 0, 0x4000), m.SetBusLevel(0, 0x4000); }, 1.0 / 16,
       1.0 / 16},
      {"boosted", [](DspMixer& m) { m.SetBoost(0, 1); }, 2.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->Mixer().Load(MixerSettings::Factory(device->Mixer().Limits().destinationCount));
    c.set(device->Mixer());
    Mix();
    EXPECT_LT(Off(0, 1.0), 1e-5) << "staged only: the running mix is the factory's";
    device->Mixer().Apply();
    Mix(9600);
    EXPECT_LT(Off(0, c.left), 1e-5);
    EXPECT_LT(Off(1, c.right), 1e-5);
  }
}

TEST_F(OutputMixTest, EachBusReachesThePairItsDestinationNamesAndOnlyThat) {
  DspMixer& m = device->Mixer();
  ASSERT_TRUE(m.SetFader(0, 0, 0x4000).ok());
  ASSERT_TRUE(m.SetBusDestination(0, 3).ok());  // bus 1 to outputs 5-6, beside bus 3
  ASSERT_TRUE(m.SetBusDestination(1, 0).ok());  // bus 2 nowhere
  m.Apply();
  Mix();
  // Bus 1 at a quarter and bus 3 at unity both reach outputs 5-6.
  const double expected[] = {0.0, 0.0, 0.0, 0.0, 1.25, 1.25, 1.0, 1.0};
  for (uint32_t o = 0; o < 8; ++o) EXPECT_LT(Off(o, expected[o]), 1e-5) << "output " << o + 1;
  for (uint32_t o = 8; o < outputs.size(); ++o) EXPECT_TRUE(outputs[o].added.empty()) << "output " << o + 1;

  // Buses the DSP does not run at a rate send nothing.
  Mix(4800, 192000);
  EXPECT_EQ(device->ActiveBuses(192000) < 4, outputs[6].added.empty());
}

TEST_F(OutputMixTest, TheComputersOutputPassesUnlessTheMixTakesItInThroughTheBusMaster) {
  ASSERT_TRUE(device->Signals().Set(0, {}).ok());
  Mix();
  for (const OutputMix& o : outputs) {
    EXPECT_TRUE(o.added.empty()) << "silent inputs send nothing";
    EXPECT_EQ(o.computer, 1.0) << "what was played passes as it is";
  }
  DspMixer& m = device->Mixer();
  ASSERT_TRUE(m.SetIncludeComputerOutput(1).ok());
  ASSERT_TRUE(m.SetBusLevel(0, 0x4000).ok());
  ASSERT_TRUE(m.SetBusMute(1, 1).ok());
  ASSERT_TRUE(m.SetBusDestination(3, 0).ok());
  m.Apply();
  Mix();
  EXPECT_EQ(outputs[0].computer, 0.25) << "bus 1's level";
  EXPECT_EQ(outputs[1].computer, 0.25);
  EXPECT_EQ(outputs[2].computer, 0.0) << "bus 2 is muted";
  EXPECT_EQ(outputs[4].computer, 1.0) << "bus 3 at unity";
  EXPECT_EQ(outputs[6].computer, 1.0) << "no bus reaches outputs 7-8: what was played passes";
  EXPECT_TRUE(outputs[0].added.empty());
}

// The meters and the outputs are one mix: the master meters of a bus read
// the peak of what its outputs carry over the same block.
TEST_F(OutputMixTest, TheBusMetersReadThePeakOfItsOutputs) {
  ASSERT_TRUE(device->Signals().Set(1, {SignalKind::kSine, 0x2000, 440}).ok());
  ASSERT_TRUE(device->Signals().Set(8, {SignalKind::kNoise, 0x1000, 0}).ok());
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  DspMixer& m = device->Mixer();
  Talkback& talk = device->Talk();
  const Case cases[] = {
      {"two inputs, one panned", [&] { m.SetPan(0, 1, 10); }},
      {"faders, solo and bus level",
       [&] { m.SetFader(0, 0, 0x5000), m.SetSolo(0, 0, 1), m.SetSolo(0, 8, 1), m.SetBusLevel(0, 0x6000); }},
      {"talkback dims and adds its microphone",
       [&] {
         m.SetMute(0, 8, 1);
         ASSERT_TRUE(talk.SetMicInput(TalkPath::kTalkback, 8).ok());
         ASSERT_TRUE(talk.SetDim(TalkPath::kTalkback, 64).ok());
         talk.SetOn(TalkPath::kTalkback, true);
       }},
  };
  const uint32_t length = MeterBlockLength(rate);
  machine->Advance(1000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    m.Apply();
    const uint64_t end = machine->Clock().Samples();
    MeterWords w{};
    ASSERT_TRUE(device->ReadMeters(0, 1, end, rate, &w).ok());
    device->MixOutputs(end - length, length, rate, &outputs);
    ASSERT_GT(w[kMeterLeft], 0u);
    EXPECT_NEAR(Peak(0) * kFullScale, w[kMeterLeft], 2);
    EXPECT_NEAR(Peak(1) * kFullScale, w[kMeterRight], 2);
  }
}

}  // namespace
}  // namespace zelqbus
