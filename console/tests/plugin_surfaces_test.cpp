/*
 * Checks the plug-in host from both ends: which notifications a mixer reading sends to a surface,
 * and what a surface's own gets and sets read from that state or send to the driver. A test
 * prepares the fake driver first, then makes the host and feeds it snapshots through Read. Results
 * are compared as exact text lines, from PlugInCalls::log on the surface's side and
 * fake->Changes() on the driver's. Both logs keep growing, so a test clears them before the step
 * it measures.
 */
#include <algorithm>

#include "plugin_host_fixture.h"

using namespace DorvelPlugInApi;
using Lines = std::vector<std::string>;

namespace {

class PlugInSurfacesTest : public PlugInHostTest {
 protected:
  // Surface A listed and enabled.
  PlugInHost& EnabledHost() {
    List("1", CLSID_SurfaceA);
    Enable("Surface A");
    return Host();
  }
  // The empty last member is the text buffer, which the name and caption gets fill in place of
  // value.
  static SurfaceParameter Param(uint32_t scope, uint32_t kind, int32_t bus, int32_t channel, int32_t value = 0) {
    return SurfaceParameter{scope, kind, bus, channel, value, {}};
  }
};

// Two inputs on two buses (model 2 above 96 kHz), every field distinct.
MixerSnapshot SmallState() {
  // Starting from zeros matters: input 1 of bus 1 is never set, and the first pass must still
  // report its zeros. An input's members are fader, pan and a flag word, where bit 0 is reported
  // as mute 1 and bit 1 as solo 2, so 3 gives both.
  MixerSnapshot s{};
  s.buses[0].inputs[0] = {100, 60, 1, {}};
  s.buses[0].inputs[1] = {200, 70, 2, {}};
  s.buses[0].level = 0x4000;
  // The 0x10 bit is reported alone as the bus mute, value 16, and the remaining 3 as the
  // destination.
  s.buses[0].destinationMute = 0x13;  // destination 3, muted
  s.buses[1].inputs[0] = {300, 64, 3, {}};
  s.buses[1].level = 0x8000;
  // Bits 0 to 7 hold the boosts and bits 8 and up the levels: 0x104 is bit 2 plus bit 8.
  s.switches = 0x104;  // boost of input 2, level of input 0
  s.status = MixerSnapshot::kInSync;
  return s;
}

// The order of the lines is part of the check. Bus by bus come fader, pan, mute and solo of both
// inputs, then the bus's mute and level; the boosts, the levels and the destinations follow once
// the buses are done, 38 lines in all.
TEST_F(PlugInSurfacesTest, FirstPassSendsEverythingThenOnlyDifferences) {
  fake->SetInputCount(2);
  fake->SetSampleRate(192000);
  EnabledHost();
  Read(SmallState());
  Lines expected = {
      "A Notify 1 128 0 0 100", "A Notify 1 16 0 0 60",   "A Notify 1 64 0 0 1",    "A Notify 1 32 0 0 0",
      "A Notify 1 128 0 1 200", "A Notify 1 16 0 1 70",   "A Notify 1 64 0 1 0",    "A Notify 1 32 0 1 2",
      "A Notify 2 2 0 0 16",    "A Notify 2 4 0 0 16384", "A Notify 1 128 1 0 300", "A Notify 1 16 1 0 64",
      "A Notify 1 64 1 0 1",    "A Notify 1 32 1 0 2",    "A Notify 1 128 1 1 0",   "A Notify 1 16 1 1 0",
      "A Notify 1 64 1 1 0",    "A Notify 1 32 1 1 0",    "A Notify 2 2 1 0 0",     "A Notify 2 4 1 0 32768",
  };
  // All eight switches are reported although the fake has two inputs here.
  for (int i = 0; i < 8; ++i) expected.push_back("A Notify 1 4 0 " + std::to_string(i) + (i == 2 ? " 1" : " 0"));
  for (int i = 0; i < 8; ++i) expected.push_back("A Notify 1 8 0 " + std::to_string(i) + (i == 0 ? " 1" : " 0"));
  // Each bus's own destination.
  expected.insert(expected.end(), {"A Notify 2 1 0 0 3", "A Notify 2 1 1 0 0"});
  EXPECT_EQ(PlugInCalls::log, expected);

  // Three fields change but four lines are due, because the moved boost turns one input off and
  // another on. The level bit 0x100 drops out of 0x120, yet 0x15 keeps the mute bit, so bus 0
  // reports its new destination 5 and no mute.
  MixerSnapshot next = SmallState();
  next.buses[1].inputs[1].fader = 500;
  next.buses[0].destinationMute = 0x15;
  next.switches = 0x120;  // boost moves from input 2 to input 5
  PlugInCalls::log.clear();
  Read(next);
  EXPECT_EQ(PlugInCalls::log,
            (Lines{"A Notify 1 4 0 2 0", "A Notify 1 4 0 5 1", "A Notify 2 1 0 0 5", "A Notify 1 128 1 1 500"}));
  PlugInCalls::log.clear();
  // The same state again must be silent: a pass is compared with the one before it, not with the
  // first.
  Read(next);
  EXPECT_TRUE(PlugInCalls::log.empty());
}

TEST_F(PlugInSurfacesTest, TrimsArePartOfThePassesOfModels4And7) {
  // Each round sets the device before it makes the model and the host, and destroys the host at
  // its end, so that the second model gets a first pass of its own.
  for (uint32_t model : {4u, 7u}) {
    SCOPED_TRACE(model);
    fake->SetDevices({{.model = model}});
    fake->SetInputCount(2);
    Model();
    EnabledHost();
    MixerSnapshot s{};
    s.status = MixerSnapshot::kInSync;
    // Both models' words are filled in every round; the expected lines then show which one the
    // model under test reads.
    s.preamp[1] = 0x40 | 10;         // model 4: trim and pad
    s.inputWords[1][1] = 0x20 | 10;  // model 7: trim and phase
    Read(s);
    // The loop variable hides the fixture's model(), hence this->model(). The expected list has
    // one entry, so a trim sent twice would fail too.
    EXPECT_EQ(PlugInCalls::Matching("A Notify 1 2 0 1 "),
              Lines{"A Notify 1 2 0 1 " + std::to_string(this->model().TrimPositionIn(s, 1))});
    // The pad is reported as its raw bit, 64, but the phase as plain 1.
    const std::string on = model == 4 ? "A Notify 1 8 0 1 64" : "A Notify 1 4096 0 1 1";
    EXPECT_EQ(std::count(PlugInCalls::log.begin(), PlugInCalls::log.end(), on), 1);
    // The same trim with the switch off: only the switch.
    s.preamp[1] = 10;
    s.inputWords[1][1] = 10;
    PlugInCalls::log.clear();
    Read(s);
    EXPECT_EQ(PlugInCalls::log, Lines{model == 4 ? "A Notify 1 8 0 1 0" : "A Notify 1 4096 0 1 0"});
    DestroyHost();
  }
}

// Rows that must be refused go in with -5 and must come out with it, which shows that a refused
// get writes nothing. The trim row differs: it is answered, but its 99 stays. Capabilities are a
// sum of parameter kinds: 252 for input 0 less 240 for input 12 is 12, the kinds 4 and 8 of the
// boost and level switches, which end at input 7.
TEST_F(PlugInSurfacesTest, GetAnswersFromTheStateOnceReadEvenBeforeAnyPass) {
  PlugInHost& host = Host();  // no plug-ins: no pass is ever sent
  MixerSnapshot s = SmallState();
  // Bus 2, input 17 is the last of the 18 inputs, so the row reading 777 tests the upper edge that
  // input 18 oversteps.
  s.buses[2].inputs[17].fader = 777;
  Read(s);
  const struct {
    SurfaceParameter p;
    bool answer;
    int32_t value;
  } cases[] = {
      {Param(1, kInputCount, 0, 0), true, 18},
      {Param(1, kInputFader, 0, 1), true, 200},
      {Param(1, kInputFader, 2, 17), true, 777},
      {Param(1, kInputPan, 0, 0), true, 60},
      {Param(1, kInputSolo, 0, 1), true, 2},
      {Param(1, kInputMute, 0, 0), true, 1},
      {Param(1, kInputBoost, 0, 2), true, 1},
      {Param(1, kInputBoost, 0, 10, -5), false, -5},  // no switches past input 7
      {Param(1, kInputLevel, 0, 0), true, 1},
      {Param(1, kInputCapabilities, 0, 0), true, 252},
      {Param(1, kInputCapabilities, 0, 12), true, 240},
      {Param(1, kInputTrim, 0, 0, 99), true, 99},  // no trim on this model: left alone
      {Param(1, kInputPhase, 0, 0, -5), false, -5},
      {Param(1, kInputFader, 4, 0, -5), false, -5},
      {Param(1, kInputFader, -1, 0, -5), false, -5},
      {Param(1, kInputFader, 0, 18, -5), false, -5},
      {Param(1, 3, 0, 0, -5), false, -5},
      {Param(2, kBusCount, 9, 0), true, 4},
      {Param(2, kBusDestination, 0, 0), true, 3},
      {Param(2, kBusMute, 0, 0), true, 16},
      {Param(2, kBusLevel, 1, 0), true, 0x8000},
      {Param(2, kBusLevel, 4, 0, -5), false, -5},
      {Param(5, kBusLevel, 0, 0, -5), false, -5},
  };
  for (const auto& c : cases) {
    SurfaceParameter p = c.p;
    EXPECT_EQ(host.GetParameter(&p), c.answer) << p.scope << " " << p.kind << " " << p.bus << " " << p.channel;
    EXPECT_EQ(p.value, c.value) << p.scope << " " << p.kind << " " << p.bus << " " << p.channel;
  }
  SurfaceParameter name = Param(2, kBusInterfaceName, 0, 0);
  ASSERT_TRUE(host.GetParameter(&name));
  EXPECT_STREQ(name.text, "FW Interface");
  // Bus 1 has destinationMute 0 in SmallState. The ending alone is checked, which leaves the
  // wording before it free.
  SurfaceParameter caption = Param(2, kBusCaption, 1, 0);
  ASSERT_TRUE(host.GetParameter(&caption));
  EXPECT_TRUE(std::string(caption.text).ends_with(" - Disabled")) << caption.text;
  EXPECT_TRUE(fake->Changes().empty());
  // The interface gone while a caption is read: no answer, and the names
  // fetched for it are not left behind (the leak checker sees them).
  fake->Fail(static_cast<uint32_t>(ApiOpcode::GetMixDestinationName), 7);
  SurfaceParameter lost = Param(2, kBusCaption, 0, 0);
  EXPECT_FALSE(host.GetParameter(&lost));
}

// Rows with an answer of true and nothing sent are requests the host accepts without passing them
// on, such as a boost on input 10. A fader of 0x8001 and a pan of 129 lie just past the range, and
// a solo of 5 is sent as 1.
TEST_F(PlugInSurfacesTest, SetChecksEveryFieldAndSendsWithoutCommitting) {
  PlugInHost& host = Host();
  const struct {
    SurfaceParameter p;
    bool answer;
    Lines sent;
  } cases[] = {
      {Param(1, kInputFader, 1, 3, 0x4000), true, {"SetInputFader 1 3 16384"}},
      {Param(1, kInputFader, 4, 3, 100), false, {}},
      {Param(1, kInputFader, -1, 3, 100), false, {}},
      {Param(1, kInputFader, 0, 3, 0x8001), false, {}},
      {Param(1, kInputFader, 0, 3, -1), false, {}},
      {Param(1, kInputFader, 0, 18, 100), false, {}},
      {Param(1, kInputPan, 0, 2, 0), true, {"SetInputPan 0 2 0"}},
      {Param(1, kInputPan, 0, 2, 129), false, {}},
      {Param(1, kInputMute, 2, 4, 1), true, {"SetInputMute 2 4 1"}},
      {Param(1, kInputSolo, 3, 4, 5), true, {"SetInputSolo 3 4 1"}},
      {Param(1, kInputBoost, 0, 1, 1), true, {"SetInputBoost 1 1"}},
      {Param(1, kInputBoost, 0, 10, 1), true, {}},
      {Param(1, kInputTrim, 0, 0, 100), false, {}},
      {Param(1, kInputPhase, 0, 0, 1), true, {}},
      {Param(1, 9999, 0, 0, 1), false, {}},
      {Param(2, kBusMute, 1, 0, 1), true, {"SetBusMute 1 1"}},
      {Param(2, kBusLevel, 2, 0, 0x2000), true, {"SetBusLevel 2 8192"}},
      {Param(2, kBusLevel, 4, 0, 0x2000), false, {}},
      {Param(2, kBusLevel, 2, 0, 0x9000), false, {}},
      {Param(2, kBusTalkback, 0, 0, 1), true, {"SetTalkback 1"}},
      {Param(2, kBusDestination, 0, 0, 1), false, {}},
  };
  for (const auto& c : cases) {
    SurfaceParameter p = c.p;
    fake->ClearLog();
    EXPECT_EQ(host.SetParameter(&p), c.answer) << p.scope << " " << p.kind << " " << p.bus << " " << p.channel;
    // The whole list of changes is compared, so a Prepare or Apply line after a set made outside a
    // pass would fail the row.
    EXPECT_EQ(fake->Changes(), c.sent) << p.scope << " " << p.kind << " " << p.bus << " " << p.channel;
  }
  // Other scopes answer the last set's answer.
  SurfaceParameter other = Param(3, 1, 0, 0);
  // This relies on the table's last row being a refused one; a row added after it that is accepted
  // would turn this answer to true.
  EXPECT_FALSE(host.SetParameter(&other));
  SurfaceParameter fader = Param(1, kInputFader, 0, 0, 5);
  ASSERT_TRUE(host.SetParameter(&fader));
  EXPECT_TRUE(host.SetParameter(&other));
}

TEST_F(PlugInSurfacesTest, MicrophonePansAndFadersReachEveryBus) {
  PlugInHost& host = Host();  // the fake answers input 0 as the microphones' input
  // Each pair is an input and the number of buses its pan and fader must reach: four for the
  // microphones' input 0, one for input 5, though both requests name bus 1.
  for (const auto& [channel, buses] : {std::pair{0, 4}, std::pair{5, 1}}) {
    fake->ClearLog();
    SurfaceParameter pan = Param(1, kInputPan, 1, channel, 64);
    SurfaceParameter fader = Param(1, kInputFader, 1, channel, 64);
    ASSERT_TRUE(host.SetParameter(&pan) && host.SetParameter(&fader));
    EXPECT_EQ(fake->Count("SetInputPan"), buses) << channel;
    EXPECT_EQ(fake->Count("SetInputFader"), buses) << channel;
  }
}

TEST_F(PlugInSurfacesTest, APassCommitsOnceWhateverTheLastAnswer) {
  fake->SetDevices({{.model = 4}});
  List("1", CLSID_SurfaceA);
  Enable("Surface A");
  PlugInHost& host = Host();
  // The script runs inside the plug-in's calls and acts in Idle, so both sets fall within one
  // pass. The refused trim comes last on purpose: its command still reaches the driver, and the
  // pass must commit although the latest answer was false.
  PlugInCalls::script = [](const std::string&, const std::string& call, DorvelPlugInHost* h) {
    if (call != "Idle") return;
    SurfaceParameter pan{kScopeInput, kInputPan, 0, 2, 32, {}};
    SurfaceParameter trim{kScopeInput, kInputTrim, 0, 1, 100, {}};
    EXPECT_TRUE(h->SetParameter(&pan));
    EXPECT_FALSE(h->SetParameter(&trim));
  };
  host.Idle();
  EXPECT_EQ(fake->Count("SetInputPan"), 1);
  EXPECT_EQ(fake->Count("SetPreampTrim"), 1);
  EXPECT_EQ(fake->Count("PrepareMixerChanges"), 1);
  EXPECT_EQ(fake->Count("ApplyMixerChanges"), 1);
  const Lines changes = fake->Changes();
  EXPECT_EQ(changes.back(), "ApplyMixerChanges");

  // Without the script the next pass makes no sets, so even a Prepare line would be one too many.
  PlugInCalls::script = nullptr;
  fake->ClearLog();
  host.Idle();
  EXPECT_TRUE(fake->Changes().empty()) << "nothing changed, nothing to commit";
}

// The clock moves only where the test advances it, so sets made without an advance between them
// count as following at once.
TEST_F(PlugInSurfacesTest, TheViewFollowsTheFirstSetAfterAPause) {
  PlugInHost& host = Host();
  PlugInHost::SetUIShouldFollowSurfaces(true);
  auto set = [&](int32_t bus, int32_t channel) {
    SurfaceParameter p = Param(1, kInputFader, bus, channel, 100);
    return host.SetParameter(&p);
  };
  ASSERT_TRUE(set(2, 12));
  EXPECT_EQ(model().CurrentBus(), 2);
  // Together these two lines put input 12 inside the visible range, first <= 12 < first + count,
  // without fixing where the view scrolls to.
  EXPECT_LE(model().FirstVisibleInput(), 12);
  EXPECT_GT(model().FirstVisibleInput() + model().VisibleInputCount(), 12);

  ASSERT_TRUE(set(1, 12));  // within the pause: the view stays
  EXPECT_EQ(model().CurrentBus(), 2);

  zelq::AdvanceTickCount(100);  // 6 ticks later
  ASSERT_TRUE(set(1, 0));
  EXPECT_EQ(model().CurrentBus(), 1);
  EXPECT_EQ(model().FirstVisibleInput(), 0);

  zelq::AdvanceTickCount(100);
  // The 100 ms just passed would have let the view follow. The refused set uses that up, so the
  // next set, though accepted for bus 3, leaves the view on bus 1.
  EXPECT_FALSE(set(7, 3));  // a refused set restarts the pause too
  ASSERT_TRUE(set(3, 3));
  EXPECT_EQ(model().CurrentBus(), 1);

  SurfaceParameter select = Param(8, kHostSelectBus, 3, 0);
  host.SetParameter(&select);  // not throttled
  EXPECT_EQ(model().CurrentBus(), 3);

  PlugInHost::SetUIShouldFollowSurfaces(false);
  // Far longer than the pause, so the view can stay on bus 3 only because following is switched
  // off.
  zelq::AdvanceTickCount(1000);
  ASSERT_TRUE(set(0, 0));
  EXPECT_EQ(model().CurrentBus(), 3);
}

}  // namespace
