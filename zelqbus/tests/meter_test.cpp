// Meters computed from the input signals and the running mix: they follow
// faders, mutes, solos, pans and bus levels, clip lamps latch, talkback
// dims and adds its microphone.
#include <gtest/gtest.h>

#include "zelqbus/sim_machine.h"

namespace zelqbus {
namespace {

// Works on the first interface of a default machine whose clock has already run for one second, so
// there is a past stretch of signal to measure. A test sets signals and mixer values, applies the
// mix and reads the meter words.
class Meters : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    machine = SimMachine::Create(SimConfig::Default(), &error);
    ASSERT_TRUE(machine) << error;
    device = machine->Devices().At(0);
    machine->Advance(1000000);
  }

  // Buses count from 0 and destinations from 1, so the defaults are the first bus at its own
  // destination, and Read(1, 2) is the second at its own. The time is always the machine's present
  // clock.
  MeterWords Read(uint32_t bus = 0, uint32_t destination = 1) {
    MeterWords w{};
    EXPECT_TRUE(device->ReadMeters(bus, destination, machine->Clock().Samples(), machine->Clock().Rate(), &w).ok());
    return w;
  }

  // The level is the sine's peak on the meters' own scale, and inputs count from 0.
  void Sine(uint32_t input, uint32_t level, uint32_t frequency = 1000) {
    ASSERT_TRUE(device->Signals().Set(input, {SignalKind::kSine, level, frequency}).ok());
  }

  // Mixer setters only stage a value; the meters follow the running mix, so nothing shows until
  // this is called.
  void Apply() { device->Mixer().Apply(); }

  std::unique_ptr<SimMachine> machine;
  SimDevice* device = nullptr;
};

TEST_F(Meters, SilenceReadsZero) {
  MeterWords w = Read();
  for (uint32_t v : w) EXPECT_EQ(v, 0u);
}

TEST_F(Meters, InputAndBusMetersFollowTheFader) {
  Sine(0, 0x4000);
  EXPECT_NEAR(Read()[0], 0x4000, 8);
  EXPECT_NEAR(Read()[kMeterLeft], 0x4000, 8);
  EXPECT_NEAR(Read()[kMeterRight], 0x4000, 8) << "centre pan: full level both sides";

  // Half the fader is -12 dB on the console's scale: a quarter of the level.
  device->Mixer().SetFader(0, 0, 0x4000);
  // The fader is set but not applied, so the meter still shows the old mix.
  EXPECT_NEAR(Read()[0], 0x4000, 8) << "staged only";
  Apply();
  EXPECT_NEAR(Read()[0], 0x1000, 8);
  EXPECT_NEAR(Read()[kMeterLeft], 0x1000, 8);

  device->Mixer().SetBusLevel(0, 0x4000);
  Apply();
  EXPECT_NEAR(Read()[0], 0x1000, 8) << "input meters are before the bus level";
  // The bus level uses the same scale as the fader, so half of it quarters the signal once more:
  // 0x1000 becomes 0x400.
  EXPECT_NEAR(Read()[kMeterLeft], 0x400, 4);
  EXPECT_NEAR(Read(1, 2)[0], 0x4000, 8) << "other buses keep their own faders";
}

TEST_F(Meters, MuteSoloPanAndBusMute) {
  Sine(0, 0x4000);
  Sine(1, 0x2000, 440);
  device->Mixer().SetMute(0, 0, 1);
  Apply();
  MeterWords w = Read();
  EXPECT_EQ(w[0], 0u);
  EXPECT_NEAR(w[1], 0x2000, 8);

  device->Mixer().SetMute(0, 0, 0);
  // Input 0 was just unmuted, so its silence below can only come from the solo on input 1.
  device->Mixer().SetSolo(0, 1, 1);
  Apply();
  w = Read();
  EXPECT_EQ(w[0], 0u) << "another input soloed";
  EXPECT_NEAR(w[1], 0x2000, 8);
  EXPECT_NEAR(Read(1)[0], 0x4000, 8) << "solo is per bus";

  device->Mixer().SetSolo(0, 1, 0);
  // Pan 0 is the far left. Input 1 is muted with it, so that nothing else reaches the right side.
  device->Mixer().SetPan(0, 0, 0);
  device->Mixer().SetMute(0, 1, 1);
  Apply();
  w = Read();
  EXPECT_NEAR(w[kMeterLeft], 0x4000, 8);
  EXPECT_EQ(w[kMeterRight], 0u) << "hard left";

  device->Mixer().SetBusMute(0, 1);
  Apply();
  w = Read();
  // A bus mute acts after the input meters: the strip keeps its reading while the bus goes silent.
  EXPECT_NEAR(w[0], 0x4000, 8);
  EXPECT_EQ(w[kMeterLeft], 0u);
}

TEST_F(Meters, NoiseIsTheSameHoweverTimeWasStepped) {
  ASSERT_TRUE(device->Signals().Set(3, {SignalKind::kNoise, 0x6000, 0}).ok());
  MeterWords once = Read();
  EXPECT_GT(once[3], 0x5000u);
  // The highest noise sample in the block may fall short of the set level but must not pass it.
  EXPECT_LE(once[3], 0x6000u);

  std::string error;
  auto other = SimMachine::Create(SimConfig::Default(), &error);
  SimDevice* twin = other->Devices().At(0);
  twin->Signals().Set(3, {SignalKind::kNoise, 0x6000, 0});
  // A thousand steps of 1000 microseconds make the same second as the fixture's single step. At 48
  // kHz each step is 48 samples, so no fraction is lost on the way.
  for (int i = 0; i < 1000; ++i) other->Advance(1000);
  MeterWords stepped{};
  twin->ReadMeters(0, 1, other->Clock().Samples(), other->Clock().Rate(), &stepped);
  EXPECT_EQ(other->Clock().Samples(), machine->Clock().Samples());
  // Compared exactly: noise must depend on the position in time and not on how often the clock was
  // moved.
  EXPECT_EQ(stepped, once);
}

TEST_F(Meters, ClipLampsLatchUntilCleared) {
  Sine(0, kFullScale);
  // One full-scale sine just fits; the second, in step with it, pushes the sum past full scale.
  // The meter word stops at kFullScale, and only the lamp tells of the excess.
  Sine(1, kFullScale);
  MeterWords w = Read();
  EXPECT_EQ(w[kMeterLeft], kFullScale);
  EXPECT_EQ(w[kClipLeft], kClipNow);
  EXPECT_EQ(w[kClipRight], kClipNow);

  Sine(1, 0);
  w = Read();
  // Input 0 still reaches full scale alone, which is not a clip, so the lamp falls from now to
  // held.
  EXPECT_EQ(w[kClipLeft], kClipHeld);
  EXPECT_EQ(Read(1, 2)[kClipLeft], kClipHeld) << "bus 1 also clipped (unity faders)";
  device->Meters().ClearClips();
  EXPECT_EQ(Read()[kClipLeft], kClipOff);
}

TEST_F(Meters, TalkbackDimsTheDestinationAndAddsItsMicrophone) {
  Sine(0, 0x4000);
  Sine(8, 0x1000, 300);  // the first mic input
  Talkback& talk = device->Talk();
  ASSERT_TRUE(talk.SetMicInput(TalkPath::kTalkback, 8).ok());
  ASSERT_TRUE(talk.SetDim(TalkPath::kTalkback, 64).ok());  // -12 dB
  // The microphone is muted on both buses, so whatever it adds to a destination comes by way of
  // talkback and not through the mix.
  device->Mixer().SetMute(0, 8, 1);
  device->Mixer().SetMute(1, 8, 1);
  Apply();
  MeterWords before = Read();
  talk.SetOn(TalkPath::kTalkback, true);
  MeterWords during = Read();
  // Destination 1 is a talkback output from the factory: the mix is dimmed
  // to a quarter and the mic comes in at its own level.
  EXPECT_NEAR(during[kMeterLeft], 0x1000 + 0x1000, 0x300);
  EXPECT_LT(during[kMeterLeft], before[kMeterLeft]);
  EXPECT_NEAR(Read(1, 2)[kMeterLeft], 0x4000, 8) << "destination 2 is not a talkback output";

  TalkbackInputs in = device->ReadTalkbackInputs(machine->Clock().Samples(), machine->Clock().Rate());
  EXPECT_EQ(in.talkbackMic, 8u);
  EXPECT_NEAR(in.talkbackLevel, 0x1000, 8);
  // No microphone was chosen for listenback, which is told by kNoMicInput and a level of 0.
  EXPECT_EQ(in.listenbackMic, kNoMicInput);
  EXPECT_EQ(in.listenbackLevel, 0u);
}

TEST_F(Meters, TrimBoostPadAndPhaseShapeTheInput) {
  SimDevice* q40 = machine->Devices().At(1);
  q40->Signals().Set(0, {SignalKind::kSine, 0x1000, 1000});
  q40->Signals().Set(1, {SignalKind::kSine, 0x1000, 1000});
  auto read = [&] {
    MeterWords w{};
    q40->ReadMeters(0, 1, machine->Clock().Samples(), machine->Clock().Rate(), &w);
    return w;
  };
  EXPECT_NEAR(read()[kMeterLeft], 0x2000, 8) << "two equal sines add";
  q40->Mixer().SetPreampTrim(0, 6);
  q40->Mixer().SetPad(1, 1);
  q40->Mixer().Apply();
  MeterWords w = read();
  // The arithmetic is 0x1000 * 10^(6/20) = 8172 = 0x1FEC, and for the pad 0x1000 / 10 = 409 =
  // 0x199.
  EXPECT_NEAR(w[0], 0x1FEC, 16);  // +6 dB
  EXPECT_NEAR(w[1], 0x199, 4);    // -20 dB

  DspMixer& m = q40->Mixer();
  m.SetPreampTrim(0, 0);
  m.SetPad(1, 0);
  m.SetBoost(1, 1);
  m.Apply();
  // Boost doubles the level exactly. The 0x1FEC that 6 dB of trim gives would miss this tolerance
  // by 12.
  EXPECT_NEAR(read()[1], 0x2000, 8);
}

TEST_F(Meters, BusesTheDspCannotRunAtHighRatesAreSilent) {
  Sine(0, 0x4000);
  machine->SetSampleRate(192000, 0, 0);
  // Moves the clock on by 19200 samples at the new rate before the meters are read.
  machine->Advance(100000);
  // Index 2 is the third bus: beyond the two that model 2 runs at this rate, within the four of
  // model 4.
  EXPECT_EQ(Read(2, 3)[0], 0u) << "model 2 runs two buses above 96 kHz";
  EXPECT_NEAR(Read(1, 2)[0], 0x4000, 8);
  SimDevice* q40 = machine->Devices().At(1);
  q40->Signals().Set(0, {SignalKind::kSine, 0x4000, 1000});
  MeterWords w{};
  q40->ReadMeters(2, 3, machine->Clock().Samples(), machine->Clock().Rate(), &w);
  EXPECT_NEAR(w[0], 0x4000, 8) << "model 4 keeps four";
}

TEST_F(Meters, BadBusOrDestinationIsRefused) {
  MeterWords w{};
  // Bus indexes end at 3, so 4 is the first one refused.
  EXPECT_EQ(device->ReadMeters(4, 1, 0, 48000, &w).code, static_cast<int32_t>(Code::kBadParameter));
  EXPECT_EQ(device->ReadMeters(0, 10, 0, 48000, &w).code, static_cast<int32_t>(Code::kBadParameter));
}

// What the computer plays into a destination's pair of outputs joins the
// bus heard there while the mixer's input includes the computer output.
class PlayedMeters : public Meters {
 protected:
  // A constant on each of the pair's outputs over the latest frames, as a
  // period would leave it.
  void Play(uint32_t destination, int32_t left, int32_t right, uint32_t frames = 4096) {
    uint64_t end = machine->Clock().Samples();
    PlayedAudio& p = device->Played();
    // Begin gives the first frame of the period, the writes fill each output, and Played marks the
    // end. The period finishes at the present clock because the meters look back from there.
    p.Begin(end - frames);
    std::vector<int32_t> l(frames, left), r(frames, right);
    // Destination 1 owns outputs 0 and 1, destination 2 owns 2 and 3, and so on.
    p.Write(2 * (destination - 1), end - frames, l.data(), frames);
    p.Write(2 * (destination - 1) + 1, end - frames, r.data(), frames);
    p.Played(end);
  }
  void Include(bool on) {
    device->Mixer().SetIncludeComputerOutput(on);
    Apply();
  }
};

TEST_F(PlayedMeters, TheBusAtThePlayedDestinationShowsItBeforeItsLevel) {
  Play(1, 0x40000000, -0x20000000);
  EXPECT_EQ(Read()[kMeterLeft], 0u) << "the computer output goes past the mixer";
  Include(true);
  MeterWords w = Read();
  // Full scale is 2^31 for played samples and 0x8000 for meters, so 0x40000000, a half, reads
  // 0x4000.
  EXPECT_NEAR(w[kMeterLeft], 0x4000, 2);
  EXPECT_NEAR(w[kMeterRight], 0x2000, 2) << "right to right, either sign";
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(w[i], 0u) << "no input strip hears it";
  EXPECT_EQ(Read(1, 2)[kMeterLeft], 0u) << "another destination's pair played nothing";

  device->Mixer().SetBusLevel(0, 0x4000);
  Apply();
  // Played audio passes the bus level like the inputs do: half the level leaves a quarter, 0x1000.
  EXPECT_NEAR(Read()[kMeterLeft], 0x1000, 2);
  device->Mixer().SetBusMute(0, 1);
  Apply();
  EXPECT_EQ(Read()[kMeterLeft], 0u);
}

TEST_F(PlayedMeters, ItAddsToTheInputsAndCanClipTheBus) {
  Include(true);
  Sine(0, 0x2000);
  Play(1, 0x40000000, 0);
  MeterWords w = Read();
  EXPECT_NEAR(w[kMeterLeft], 0x6000, 8) << "a sine's peak on top of the played level";
  EXPECT_NEAR(w[kMeterRight], 0x2000, 8);
  EXPECT_EQ(w[kClipLeft], kClipOff);

  Play(1, INT32_MAX, INT32_MAX);
  // The second bus hears the same sine, but the first pair's full-scale audio is not added to it.
  EXPECT_EQ(Read(1, 2)[kClipLeft], kClipOff) << "the watched bus is fine";
  EXPECT_EQ(Read()[kClipLeft], kClipNow) << "full scale plus the sine";
}

// The bus is measured a stretch at a time and stops once both sides are
// past full scale: one side clipping from the start must not hide the
// other side's peak at the block's last frame.
TEST_F(PlayedMeters, ASideClippingEarlyStillReadsTheOtherSidesLatePeak) {
  Include(true);
  for (uint32_t clipping : {0u, 1u}) {
    SCOPED_TRACE(clipping);
    device->Meters().ClearClips();
    Sine(0, 0x2000);
    // The sine goes wholly to the clipping side, which it pushes past full scale. The other side
    // is left with the played audio alone.
    device->Mixer().SetPan(0, 0, clipping ? kPanMax : 0);
    Apply();
    const uint32_t frames = 4096;
    uint64_t end = machine->Clock().Samples();
    std::vector<int32_t> full(frames, INT32_MAX), late(frames, 0);
    // The only sound on this side is in the very last frame, so a measurement that stopped early
    // would read 0.
    late.back() = 0x40000000;
    PlayedAudio& p = device->Played();
    p.Begin(end - frames);
    p.Write(clipping, end - frames, full.data(), frames);
    p.Write(1 - clipping, end - frames, late.data(), frames);
    p.Played(end);
    MeterWords w = Read();
    EXPECT_EQ(w[kMeterLeft + clipping], kFullScale);
    EXPECT_EQ(w[kClipLeft + clipping], kClipNow);
    // The indexes mirror each other: with clipping 0 this is the right meter, with clipping 1 the
    // left.
    EXPECT_EQ(w[kMeterLeft + 1 - clipping], 0x4000u);
    EXPECT_EQ(w[kClipLeft + 1 - clipping], kClipOff);
    // 4800 samples, more than the 4096 played, so the second round does not overlap the first.
    machine->Advance(100000);
  }
}

// A side hearing a single source reads its peak without mixing it; a
// silent microphone (which is mixed, adding only zeros) must not change a
// word of what the meters show.
TEST_F(PlayedMeters, ASingleSourceReadsAsItsMix) {
  Talkback& talk = device->Talk();
  ASSERT_TRUE(talk.SetMicInput(TalkPath::kTalkback, 12).ok());
  // At this dim value switching talkback on must leave the mix at its level; otherwise the two
  // readings would differ for a reason other than the mixing.
  ASSERT_TRUE(talk.SetDim(TalkPath::kTalkback, kDimMax).ok());
  // The level, fader and pan are uneven on purpose, so that a difference in rounding between the
  // two ways of reading would show.
  device->Mixer().SetBusLevel(0, 0x5A5A);
  device->Mixer().SetFader(0, 3, 0x6789);
  device->Mixer().SetPan(0, 3, 23);
  Apply();
  struct Case {
    const char* what;
    TestSignal signal;  // on input 3
    bool played;
  } cases[] = {{"panned noise", {SignalKind::kNoise, 0x5123, 0}, false},
               {"panned sine", {SignalKind::kSine, 0x7777, 997}, false},
               {"played alone", {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(device->Signals().Set(3, c.signal).ok());
    Include(c.played);
    machine->Advance(50000);
    // Played after the clock has moved, so that the audio covers the latest frames.
    if (c.played) Play(1, 0x3456789A, -0x23456789);
    talk.SetOn(TalkPath::kTalkback, false);
    MeterWords alone = Read();
    EXPECT_GT(alone[kMeterLeft], 0u);
    talk.SetOn(TalkPath::kTalkback, true);
    // Compared word for word with no tolerance, lamps included.
    EXPECT_EQ(Read(), alone);
  }
}

TEST_F(PlayedMeters, TheMetersFallBackOnceNothingIsPlayed) {
  Include(true);
  Play(1, 0x40000000, 0x40000000);
  EXPECT_NEAR(Read()[kMeterLeft], 0x4000, 2);
  machine->Advance(20000);
  // The clock moved 960 samples, so the measured block still reaches back into the played frames.
  EXPECT_GT(Read()[kMeterLeft], 0u) << "part of the block was still played";
  machine->Advance(40000);
  // By now 2880 samples have passed since the audio ended, and the block no longer reaches it.
  EXPECT_EQ(Read()[kMeterLeft], 0u);
  EXPECT_EQ(Read()[kMeterRight], 0u);

  // A later period after a gap does not bring back what was played before it.
  PlayedAudio& p = device->Played();
  uint64_t end = machine->Clock().Samples();
  std::vector<int32_t> quiet(16, 0);
  // Only 16 silent frames are written here, while the block is longer. The frames before them were
  // never played and must read as silence, not as the old audio.
  p.Begin(end - 16);
  p.Write(0, end - 16, quiet.data(), 16);
  p.Played(end);
  EXPECT_EQ(Read()[kMeterLeft], 0u);
}

}  // namespace
}  // namespace zelqbus
