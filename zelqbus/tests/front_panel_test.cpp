// The front panel's commands act on the machine and say what they did; a
// command it cannot take is an error line and changes nothing.
#include <gtest/gtest.h>

#include "zelqbus/front_panel.h"

namespace zelqbus {
namespace {

// Each test starts on a new engine with the default configuration. Commands go in as text through
// the panel, and With reaches the machine behind it, so a test can check both what was said and
// what was done.
class FrontPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    engine = BusEngine::Create(SimConfig::Default(), &error);
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use panel
    // unchecked.
    ASSERT_TRUE(engine) << error;
    panel = std::make_unique<FrontPanel>(engine);
  }
  // Passes back whatever the callback returns; the machine is reached only inside the callback.
  template <class Fn>
  auto With(Fn fn) {
    return engine->With(fn);
  }
  std::shared_ptr<BusEngine> engine;
  std::unique_ptr<FrontPanel> panel;
};

TEST_F(FrontPanelTest, ListsTheInterfacesAndActsOnThem) {
  EXPECT_EQ(panel->Run("list"),
            "1  0x1F5A002000001  model 2  \"ZELQ Q20\"  present ready\n"
            "2  0x1F5A004000002  model 4  \"ZELQ Q40\"  present ready\n");
  // The answer is the new list: an unplugged interface keeps its line and number, and both state
  // words change.
  EXPECT_EQ(panel->Run("unplug 0x1F5A004000002"),
            "1  0x1F5A002000001  model 2  \"ZELQ Q20\"  present ready\n"
            "2  0x1F5A004000002  model 4  \"ZELQ Q40\"  absent not-ready\n");
  // The panel counts interfaces from 1 and the machine from 0, so interface 1 is At(0).
  panel->Run("ready 1 off");
  panel->Run("lock 1 off");
  With([](SimMachine& m) {
    EXPECT_FALSE(m.Devices().At(0)->Ready());
    EXPECT_FALSE(m.Devices().At(0)->Locked());
  });
  // The first argument is the model, and only the part after the id is compared.
  EXPECT_NE(panel->Run("add 7 name=Booth").find("model 7  \"Booth\"  present ready"), std::string::npos);
  EXPECT_NE(panel->Run("state 1").find("interface 0x1F5A002000001 model 2 \"ZELQ Q20\" firmware 2.14 hardware v3"),
            std::string::npos);
}

TEST_F(FrontPanelTest, SignalsPedalTimecodeAndClock) {
  EXPECT_EQ(panel->Run("signal 1 3 sine -6 440"), "input 3 sine\n");
  EXPECT_EQ(panel->Run("signal 2 1 noise 0x8000"), "input 1 noise\n");
  With([](SimMachine& m) {
    // Input 3 is kept at index 2, and -6 dB becomes 0x8000 * 10^(-6/20) = 16423 = 0x4027.
    EXPECT_EQ(m.Devices().At(0)->Signals().Get(2), (TestSignal{SignalKind::kSine, 0x4027, 440}));
    // A level written as a hex word is taken as it stands, with no decibel conversion.
    EXPECT_EQ(m.Devices().At(1)->Signals().Get(0).level, 0x8000u);
  });
  EXPECT_NE(panel->Run("meters 1").find("input 3 0x4027"), std::string::npos);

  EXPECT_EQ(panel->Run("pedal press"), "pedal down (disabled: no keys sent)\n");
  EXPECT_EQ(panel->Run("pedal release"), "pedal up (disabled: no keys sent)\n");

  // One hour is 3600 * 48000 = 172800000 samples, and 15 frames at 30 a second add 24000.
  EXPECT_EQ(panel->Run("timecode start 01:00:00:15"),
            "reader state 1 position 172824000 generator stopped mode 0 position 0\n");
  // The panel's argument is in milliseconds: 1000 of them at 48 kHz are 48000 samples.
  EXPECT_EQ(panel->Run("advance 1000"), "clock at sample 48000\n");
  // Cut just before the position, which has moved with the clock.
  EXPECT_EQ(panel->Run("timecode stop").substr(0, 16), "reader state 3 p");
}

TEST_F(FrontPanelTest, SetupTellsClockFrameRateLevelAndPedalKeys) {
  With([](SimMachine& m) {
    m.FootPedal().SetEnabled(true);
    m.FootPedal().SetKey(kPedalPressed, {0x003F0001, 0x7405});
    m.FootPedal().SetKey(kPedalReleased, {0x00300001, 0x4202});
  });
  std::string setup = panel->Run("setup");
  EXPECT_EQ(setup.substr(0, 6), "clock ");
  // The newlines pin a whole line; keys print as hex without leading zeros, so 0x003F0001 reads
  // 0x3F0001.
  EXPECT_NE(setup.find("\npedal on pressed 0x3F0001 0x7405 released 0x300001 0x4202\n"), std::string::npos) << setup;
  EXPECT_NE(setup.find("\nframe rate 3 format 3 level "), std::string::npos) << setup;
}

TEST_F(FrontPanelTest, ShowsOneBusOfTheRunningMixAndThePresetNames) {
  With([](SimMachine& m) {
    DspMixer& mix = m.Devices().At(0)->Mixer();
    // Bus index 1 and input index 2 are what the panel calls bus 2 and input 3.
    mix.SetMute(1, 2, 1);
    mix.SetSolo(1, 0, 1);
    mix.SetFader(1, 2, 0x2000);
    mix.SetPan(1, 2, kPanCentre - 12);
    mix.SetBusLevel(1, 0x4000);
    mix.SetBusMute(1, 1);
    mix.Apply();
    // Made after Apply, so input 4 must still print without "muted" below.
    mix.SetMute(1, 3, 1);  // staged only: not what the interface plays
  });
  std::string bus2 = panel->Run("mix 1 2");
  EXPECT_EQ(bus2.substr(0, bus2.find('\n')), "bus 2 level 0x4000 destination 2 muted") << bus2;
  EXPECT_NE(bus2.find("\ninput 1 fader 0x8000 pan 0 soloed\n"), std::string::npos) << bus2;
  EXPECT_NE(bus2.find("\ninput 3 fader 0x2000 pan -12 muted\n"), std::string::npos) << bus2;
  EXPECT_NE(bus2.find("\ninput 4 fader 0x8000 pan 0\n"), std::string::npos) << bus2;
  EXPECT_NE(bus2.find("\ninput 20 "), std::string::npos) << bus2;
  // Bus 2 is muted and has a muted input, so finding no " muted" shows that another bus was
  // printed.
  EXPECT_EQ(panel->Run("mix 1").find(" muted"), std::string::npos) << "bus 1 is the default";
  for (const char* refused : {"mix", "mix 9", "mix 1 0", "mix 1 5", "presets 9"})
    EXPECT_EQ(panel->Run(refused).rfind("error: ", 0), 0u) << refused;

  // Slot index 1 is listed as preset 2.
  With([](SimMachine& m) { m.Devices().At(0)->Presets().Store(1, u"Tracking", m.Devices().At(0)->Mixer().Running()); });
  std::string presets = panel->Run("presets 1");
  EXPECT_NE(presets.find("preset 2 \"Tracking\"\n"), std::string::npos) << presets;
  EXPECT_EQ(presets.rfind("preset 1 ", 0), 0u) << presets;
}

TEST_F(FrontPanelTest, FaultsAndSessionFaults) {
  // The order is call number, error code, file name, then options; the answer names the call.
  EXPECT_EQ(panel->Run("fault 97 22 zqmix.c times 2 unterminated"), "fault set on SetInputFader\n");
  EXPECT_EQ(panel->Run("fault 6 answer 0"), "fault set on RegisterClient\n");
  EXPECT_EQ(panel->Run("fault 150 ignore"), "fault set on SetTalkbackOutput\n");
  panel->Run("handshake 20");
  panel->Run("probe zero");
  panel->Run("session refuse");
  panel->Run("device none");
  With([](SimMachine& m) {
    const Fault& f = m.Faults().Faults().at(97);
    EXPECT_EQ(f.code, 22);
    EXPECT_EQ(f.file, "zqmix.c");
    EXPECT_EQ(f.times, 2u);
    EXPECT_TRUE(f.unterminatedFile);
    EXPECT_EQ(m.Faults().Faults().at(6).answer, 0u);
    EXPECT_TRUE(m.Faults().Faults().at(150).ignore);
    EXPECT_EQ(m.Faults().handshakeAnswer, 20u);
    EXPECT_TRUE(m.Faults().probeAnswersZero && m.Faults().refuseSession && m.Faults().noDevice);
  });
  EXPECT_EQ(panel->Run("fault clear"), "cleared\n");
  With([](SimMachine& m) {
    // Clearing has to empty the table of faults by call and also reset switches such as noDevice,
    // which live outside it.
    EXPECT_TRUE(m.Faults().Faults().empty());
    EXPECT_FALSE(m.Faults().noDevice);
  });
}

TEST_F(FrontPanelTest, WhatItCannotTakeIsAnErrorAndChangesNothing) {
  // Besides unknown words and missing arguments, the lines probe the edges of ranges: inputs 0 and
  // 21 of 20, a level of 3 dB, a frequency of 0, bus 5 of four.
  const char* refused[] = {
      "frobnicate",
      "state 9",
      "unplug",
      "ready 1 maybe",
      "signal 1 0 sine",
      "signal 1 21 sine",
      "signal 1 1 pink",
      "signal 1 1 sine 3",
      "signal 1 1 sine -6 0",
      "meters 1 5",
      "fault 178 3",
      "fault 36 huh",
      "fault 36 7 f times",
      "timecode start 1:2",
      "handshake -1",
      "advance x",
      "add 3",
      "add 2 colour=red",
      "pedal stamp",
      "probe maybe",
      "log many",
  };
  // Taken before the refused lines, so that one comparison afterwards catches a change left by any
  // of them.
  std::string before = panel->Run("state 1") + panel->Run("list");
  // rfind from position 0 matches only at the start, so the answer must begin with "error: ".
  for (const char* line : refused) EXPECT_EQ(panel->Run(line).rfind("error: ", 0), 0u) << line;
  EXPECT_EQ(panel->Run("state 1") + panel->Run("list"), before);
  With([](SimMachine& m) { EXPECT_TRUE(m.Faults().Faults().empty()); });
  EXPECT_FALSE(panel->ShutdownAsked());
  // The command raises a flag that ShutdownAsked reports; the panel is still there to be asked.
  panel->Run("shutdown");
  EXPECT_TRUE(panel->ShutdownAsked());
}

// Help names the verbs the daemon's kernel serves beside the panel's own.
TEST_F(FrontPanelTest, HelpNamesEveryVerb) {
  const std::string help = panel->Run("help");
  // The leading newline requires each verb to begin a line of the help, so a mention inside
  // another verb's text does not count.
  for (const char* verb : {"\nrecord start ", "\nrecord stop", "\nfeed FILE", "\nfeed stop", "\nsleep", "\nwake",
                           "\nstop-device ", "\ncancel-stop ", "\nstart-device ", "\nshutdown", "\nunplug"})
    EXPECT_NE(help.find(verb), std::string::npos) << verb;
}

}  // namespace
}  // namespace zelqbus
