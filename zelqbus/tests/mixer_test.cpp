// The DSP mixer: staged changes, what it refuses, and the byte image of the
// mixer state at the offsets the programs read.
#include <gtest/gtest.h>

#include <cstring>

#include "zelqbus/dsp_mixer.h"

namespace zelqbus {
namespace {

// Builds a mixer from the limits of a described model, drives its setters, and reads the outcome
// back through snapshots. Setters write a staged copy of the settings, and Apply makes it the
// running one that ReadSnapshot shows. Most checks go to raw offsets: 172 bytes a bus with 8 bytes
// an input, then shared words from 688, which is 4 * 172. The refusal cases compare the staged
// settings instead, as a refused call must leave them as they were.
DeviceDescription Model(uint32_t model) {
  DeviceConfig c;
  c.model = model;
  DeviceDescription d;
  std::string error;
  EXPECT_TRUE(Describe(c, 0, &d, &error)) << error;
  return d;
}

// Copies the bytes out, so a wide read needs neither alignment nor a member of that type at the
// offset. The offset is not checked: the value must lie wholly inside the snapshot.
template <typename T>
T At(const MixerSnapshot& s, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + offset, sizeof v);
  return v;
}

TEST(DspMixer, SettersAreStagedUntilApplied) {
  DspMixer mixer(MixerLimits::Of(Model(2)));
  MixerSettings factory = mixer.Running();
  ASSERT_TRUE(mixer.SetFader(1, 3, 0x1234).ok());
  ASSERT_TRUE(mixer.SetBusMute(1, 1).ok());
  EXPECT_TRUE(mixer.HasStagedChanges());
  EXPECT_EQ(mixer.Running(), factory);
  // Bus 1 starts at 172 and its input 3 lies 24 bytes on, so this is the fader just staged, still
  // at its old gain.
  EXPECT_EQ(At<uint32_t>(mixer.ReadSnapshot(true), 172 + 8 * 3), kUnityGain);

  mixer.Prepare();
  EXPECT_TRUE(mixer.Prepared());
  EXPECT_TRUE(mixer.Apply());
  EXPECT_FALSE(mixer.Prepared());
  EXPECT_FALSE(mixer.HasStagedChanges());
  MixerSnapshot s = mixer.ReadSnapshot(true);
  EXPECT_EQ(At<uint32_t>(s, 172 + 8 * 3), 0x1234u);
  // The byte at 164 of a bus holds both the destination and the mute bit 0x10, so the mask leaves
  // the destination out.
  EXPECT_EQ(At<uint8_t>(s, 172 + 164) & 0x10, 0x10);
  EXPECT_FALSE(mixer.Apply()) << "nothing left to apply";

  // Apply alone (as after the computer-output switch) also takes effect.
  ASSERT_TRUE(mixer.SetIncludeComputerOutput(1).ok());
  EXPECT_TRUE(mixer.Apply());
  EXPECT_EQ(At<uint32_t>(mixer.ReadSnapshot(true), 688) & 0x10000u, 0x10000u);
}

TEST(DspMixer, SnapshotCarriesEveryFieldAtItsOffset) {
  DspMixer mixer(MixerLimits::Of(Model(7)));
  mixer.SetFader(2, 5, 0x4000);
  mixer.SetPan(2, 5, 100);
  mixer.SetMute(2, 5, 1);
  mixer.SetSolo(2, 5, 1);
  mixer.SetBusLevel(3, 0x2000);
  mixer.SetBusDestination(3, 4);
  mixer.SetBusMute(3, 1);
  mixer.SetBoost(7, 1);
  mixer.SetLevelSwitch(2, 1);
  mixer.SetInputTrim(1, 24);
  mixer.SetPhaseInvert(1, 1);
  mixer.Apply();

  MixerSnapshot s = mixer.ReadSnapshot(true);
  EXPECT_EQ(At<uint32_t>(s, 172 * 2 + 8 * 5), 0x4000u);
  EXPECT_EQ(At<uint8_t>(s, 172 * 2 + 8 * 5 + 4), 100);
  EXPECT_EQ(At<uint8_t>(s, 172 * 2 + 8 * 5 + 5), 0x1 | 0x2) << "mute and solo";
  EXPECT_EQ(At<uint32_t>(s, 172 * 3 + 160), 0x2000u);
  EXPECT_EQ(At<uint8_t>(s, 172 * 3 + 164), 4 | 0x10);
  // Both switches share one word: boost of input i is bit i, the level switch bit 8 + i. Input 7
  // gives 0x80 and input 2 gives 1 << 10, or 0x400.
  EXPECT_EQ(At<uint32_t>(s, 688), 0x80u | 0x400u) << "boost of input 7, level switch of input 2";
  EXPECT_EQ(At<uint32_t>(s, 692), 1u);
  EXPECT_EQ(At<uint8_t>(s, 700 + 4 * 1 + 1), 24 | 0x20);
  EXPECT_EQ(At<uint32_t>(mixer.ReadSnapshot(false), 692), 0u) << "not in sync: lock bit clear";
  // Factory state: bus b feeds destination b + 1, everything at unity, centred.
  EXPECT_EQ(At<uint8_t>(s, 164), 1);
  EXPECT_EQ(At<uint8_t>(s, 4), kPanCentre);

  // The programs read the same block through the same layout.
  EXPECT_EQ(s.Fader(2, 5), 0x4000u);
  // The byte holds 100, but Pan counts from the centre at 64, so 100 - 64 gives 36.
  EXPECT_EQ(s.Pan(2, 5), 36);
  EXPECT_TRUE(s.Muted(2, 5) && s.Soloed(2, 5) && !s.Muted(2, 4) && !s.Soloed(1, 5));
  EXPECT_EQ(s.BusLevel(3), 0x2000u);
  EXPECT_EQ(s.BusDestination(3), 4);
  EXPECT_TRUE(s.BusMuted(3) && !s.BusMuted(2));
  // Each switch is also read for the other's input, which would catch the two halves of the word
  // being swapped.
  EXPECT_TRUE(s.Boost(7) && !s.Boost(2) && s.InputLevel(2) && !s.InputLevel(7));
  EXPECT_TRUE(s.InSync() && !s.IncludesComputerOutput());
  EXPECT_EQ(s.Trim(1), 24);
  EXPECT_TRUE(s.PhaseInverted(1) && !s.PhaseInverted(0));
}

TEST(DspMixer, PreampBytesReportTrimPadAndChangeOnce) {
  DspMixer mixer(MixerLimits::Of(Model(4)));
  // This read uses up any changed bits already pending, so the one seen below comes from the
  // setters.
  mixer.ReadSnapshot(true);
  ASSERT_TRUE(mixer.SetPreampTrim(2, 53).ok());
  ASSERT_TRUE(mixer.SetPad(2, 1).ok());
  mixer.Apply();
  MixerSnapshot first = mixer.ReadSnapshot(true);
  // 53 is 0x35, so with both bits the byte is 0xF5, and the next read gives 0x75.
  EXPECT_EQ(At<uint8_t>(first, 696 + 2), 53 | 0x40 | 0x80) << "pad and changed";
  EXPECT_EQ(At<uint8_t>(first, 696 + 0), 0);
  EXPECT_EQ(At<uint8_t>(first, 700 + 4 * 2 + 1), 0) << "preamp trims are not in the input words";
  EXPECT_EQ(At<uint8_t>(mixer.ReadSnapshot(true), 696 + 2), 53 | 0x40) << "changed bit reported once";
}

struct Refusal {
  const char* what;
  uint32_t model;
  Status (*call)(DspMixer&);
};

TEST(DspMixer, ValuesOutOfRangeAreRefusedAndChangeNothing) {
  // The model matters as much as the value: a preamp trim of 1 is refused on model 7, while model
  // 4 takes up to 53. The range can also hang on the input, as model 7 takes a trim of 24 on input
  // 1 but not 13 on input 8.
  const Refusal cases[] = {
      {"bus 4", 2, [](DspMixer& m) { return m.SetFader(4, 0, 0); }},
      {"input past the count", 7, [](DspMixer& m) { return m.SetMute(0, 10, 1); }},
      {"fader above unity", 2, [](DspMixer& m) { return m.SetFader(0, 0, 0x8001); }},
      {"pan above 128", 2, [](DspMixer& m) { return m.SetPan(0, 0, 129); }},
      {"bus level above unity", 2, [](DspMixer& m) { return m.SetBusLevel(0, 0x10000); }},
      {"destination past the count", 2, [](DspMixer& m) { return m.SetBusDestination(0, 10); }},
      {"pad on a model without preamps", 2, [](DspMixer& m) { return m.SetPad(0, 1); }},
      {"pad past input 3", 4, [](DspMixer& m) { return m.SetPad(4, 1); }},
      {"preamp trim above 53", 4, [](DspMixer& m) { return m.SetPreampTrim(0, 54); }},
      {"input trim on a preamp model", 4, [](DspMixer& m) { return m.SetInputTrim(0, 1); }},
      {"input trim above its range", 7, [](DspMixer& m) { return m.SetInputTrim(8, 13); }},
      {"preamp trim on model 7", 7, [](DspMixer& m) { return m.SetPreampTrim(0, 1); }},
      {"phase invert without the switch", 2, [](DspMixer& m) { return m.SetPhaseInvert(0, 1); }},
      {"boost past the inputs", 2, [](DspMixer& m) { return m.SetBoost(20, 1); }},
  };
  for (auto& c : cases) {
    // Each case gets a mixer of its own, so nothing staged by one can hide or cause a failure in
    // the next.
    DspMixer mixer(MixerLimits::Of(Model(c.model)));
    MixerSettings before = mixer.Staged();
    Status s = c.call(mixer);
    EXPECT_EQ(s.code, static_cast<int32_t>(Code::kBadParameter)) << c.what;
    EXPECT_STREQ(s.file, file::kMixer) << c.what;
    EXPECT_EQ(mixer.Staged(), before) << c.what;
  }
}

TEST(DspMixer, SwitchesOfInputsBeyondEightAreAcceptedWithoutEffect) {
  // Fanning a switch out over all inputs reaches inputs without the switch.
  DspMixer mixer(MixerLimits::Of(Model(2)));
  EXPECT_TRUE(mixer.SetBoost(12, 1).ok());
  EXPECT_TRUE(mixer.SetLevelSwitch(19, 1).ok());
  mixer.Apply();
  // The whole word must be zero: a plain shift for boost 12 would set bit 12, which is the level
  // switch of input 4.
  EXPECT_EQ(At<uint32_t>(mixer.ReadSnapshot(true), 688), 0u);
}

TEST(DspMixer, LoadReplacesStagedAndRunningAndMarksPreamps) {
  DspMixer mixer(MixerLimits::Of(Model(4)));
  MixerSettings other = mixer.Running();
  other.buses[0].inputs[0].fader = 7;
  mixer.SetFader(1, 1, 9);  // staged, then dropped by the load
  mixer.Load(other);
  EXPECT_EQ(mixer.Running(), other);
  EXPECT_FALSE(mixer.HasStagedChanges());
  // The loaded settings differ from the running ones only in a fader, so the changed bit comes
  // from the load itself and not from a new trim.
  EXPECT_EQ(At<uint8_t>(mixer.ReadSnapshot(true), 696) & 0x80, 0x80);
}

}  // namespace
}  // namespace zelqbus
