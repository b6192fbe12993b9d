// The timecode console against a fake driver: what it shows, what the
// user's actions send, and what it never does.
#include <cmath>
#include <cstring>

#include "console_fixture.h"

namespace tctest {
namespace {

// Answers are set before Open because laying out the console already reads them. The frame rate
// text comes from the fixture's own answers.
TEST_F(ConsoleTest, StartUpShowsTheDriversSettingsAndPlacesTheWindow) {
  interfaces->SetAnswer(Op(ApiOpcode::GetFreewheelAddress), 500);
  interfaces->SetAnswer(Op(ApiOpcode::GetFreewheelClock), 0xFFFFFFFFu);
  SMPTEConsole& c = Open();
  EXPECT_STREQ(c.frameRate.Caption()->Text(), "30 fps");
  EXPECT_STREQ(c.freewheelAddress.Caption()->Text(), "0.5 second");
  EXPECT_STREQ(c.freewheelClock.Caption()->Text(), "infinite");
  EXPECT_STREQ(c.source.Caption()->Text(), "None") << "no source port and none chosen";
  EXPECT_FALSE(c.LevelShown());
  EXPECT_FALSE(c.mode2.IsVisible());
  EXPECT_TRUE(c.generator.IsEditable());
  EXPECT_EQ(window.bounds, (std::vector<PackedPoint>{{-100, -100}})) << "no prefs yet: the top-left corner";
}

// The position changes after the first Open, so the second can ask for it only if it was saved in
// between. Clearing the recorded bounds leaves just the second opening's request to compare.
TEST_F(ConsoleTest, PrefsKeepTheWindowPositionAcrossRuns) {
  Open();
  window.position = {130, 75};
  console.reset();
  window.bounds.clear();
  Open();
  EXPECT_EQ(window.bounds, (std::vector<PackedPoint>{{130, 75}}));
}

TEST_F(ConsoleTest, ReaderPositionShowsAsTimecodeAndLightsTheLamps) {
  uint8_t data[kPositionBlockSize] = {};
  // One second at the fixture's 48000 Hz, which is 30 frames at 30 fps and so reads as second 1,
  // frame 0.
  const uint64_t samples = 48000;
  std::memcpy(data, &samples, sizeof samples);
  // Delivered before the console exists, so the position has to be kept outside it until the first
  // heartbeat.
  OnPositionNotification(nullptr, data, 0);
  struct Case {
    uint32_t state;
    bool tach, clock, address, freewheel;
  };
  // All states run on one console, so lamps must go out as well as light: state 2 darkens the
  // three that state 1 lit, and state 5 turns off the freewheel lamp from state 4.
  const Case cases[] = {
      {0, false, false, false, false}, {1, true, true, true, false},  {2, false, false, false, false},
      {3, true, true, true, true},     {4, false, true, false, true}, {5, false, true, false, false},
  };
  SMPTEConsole& c = Open();
  for (const Case& k : cases) {
    interfaces->SetAnswer(Op(ApiOpcode::GetReaderState), k.state);
    Tick();
    EXPECT_EQ(c.tachLamp.IsLit(), k.tach) << k.state;
    EXPECT_EQ(c.clockLamp.IsLit(), k.clock) << k.state;
    EXPECT_EQ(c.addressLamp.IsLit(), k.address) << k.state;
    EXPECT_EQ(c.freewheelLamp.IsLit(), k.freewheel) << k.state;
  }
  EXPECT_EQ(c.reader.LastFrameCount(), 30);
  EXPECT_EQ(c.reader.Value(SmpteDisplay::kSeconds), 1u);
  EXPECT_EQ(c.reader.Value(SmpteDisplay::kFrames), 0u);
}

// The test clock stands still unless advanced, so the three Idle calls fall 0, 50 and 100 ms after
// opening, and the third is the first to query the reader. The flagged call comes at that same 100
// ms mark, which leaves the flag as the sole reason for a second query.
TEST_F(ConsoleTest, UpdatesAreThrottledUnlessFlagsArePending) {
  SMPTEConsole& c = Open();
  c.Idle();
  EXPECT_TRUE(SentOf(ApiOpcode::GetReaderState).empty()) << "within the same tenth of a second";
  zelq::AdvanceTickCount(50);
  c.Idle();
  EXPECT_TRUE(SentOf(ApiOpcode::GetReaderState).empty());
  zelq::AdvanceTickCount(50);
  c.Idle();
  EXPECT_EQ(SentOf(ApiOpcode::GetReaderState).size(), 1u);
  SetDriverFlags(kFlagRefreshSoon);
  c.Idle();
  EXPECT_EQ(SentOf(ApiOpcode::GetReaderState).size(), 2u) << "pending flags bypass the throttle";
  EXPECT_EQ(ReadDriverFlags(), 0) << "and are cleared by the refresh";
}

// Feeds an unknown rate, an unknown format and a zero sample rate together. The caption falls back
// to 24 fps, and Stripe must send no start command.
TEST_F(ConsoleTest, RatesTheDriverShouldNotAnswerBreakNothing) {
  interfaces->SetAnswer(Op(ApiOpcode::GetFrameRate), 7);
  interfaces->SetAnswer(Op(ApiOpcode::GetFrameCountFormat), 0xFFFFFFFFu);
  interfaces->SetAnswer(Op(ApiOpcode::GetSampleRate), 0);
  interfaces->SetAnswer(Op(ApiOpcode::GetReaderState), 1);
  interfaces->SetAnswer(Op(ApiOpcode::IsGeneratorRunning), 1);
  SMPTEConsole& c = Open();
  Tick();
  Tick();
  EXPECT_STREQ(c.frameRate.Caption()->Text(), "24 fps");
  c.stripe.SetState(kBtnOn);
  c.PushBtnChanged(true, &c.stripe, 0);
  EXPECT_TRUE(SentOf(ApiOpcode::StartGenerator).empty());
  // With rate and format valid again, the zero sample rate is the one bad answer left, so this
  // heartbeat tests it alone.
  interfaces->SetAnswer(Op(ApiOpcode::GetFrameRate), 3);
  interfaces->SetAnswer(Op(ApiOpcode::GetFrameCountFormat), 3);
  Tick();
  EXPECT_EQ(c.reader.Value(SmpteDisplay::kFrames), 0u) << "no sample rate: the display stays";
}

TEST_F(ConsoleTest, StripeStartsAtTheGeneratorsStartTime) {
  struct Case {
    uint32_t rate, format;
    int32_t frames;  // of the start time at the format's rate code
    uint64_t start;
  };
  // The format numbers the frames and the rate sets how fast they run. In the second row 108000
  // frames at 29.97 fps and 48000 Hz come to 172972972.97 samples, cut to 172972972. In the third,
  // 86400 frames at 24 fps last 3600 seconds.
  const Case cases[] = {
      {3, 3, 30, 48000},          // 00:00:01:00
      {2, 3, 108000, 172972972},  // 01:00:00:00 counted at 30, run at 29.97
      {0, 0, 24 * 3600, 3600ull * 48000},
  };
  SMPTEConsole& c = Open();
  for (const Case& k : cases) {
    interfaces->SetAnswer(Op(ApiOpcode::GetFrameRate), k.rate);
    interfaces->SetAnswer(Op(ApiOpcode::GetFrameCountFormat), k.format);
    c.generator.ShowFrames(k.frames, RateCodeOf(k.format));
    c.RefreshAll();
    // Forgetting after the refresh keeps its queries out of the exact command list checked below.
    interfaces->Forget();
    c.stripe.SetState(kBtnOn);
    c.PushBtnChanged(true, &c.stripe, 0);
    // Comparing the whole list fixes the order as well as the content. The 64-bit start goes last
    // as two 32-bit words, high word first; it is zero in these rows.
    EXPECT_EQ(
        interfaces->Commands(),
        (std::vector<Sent>{{131, {0}}, {121, {}}, {120, {}}, {36, {}}, {133, {k.start >> 32, k.start & 0xFFFFFFFFu}}}))
        << k.frames;
    c.stripe.SetState(kBtnOff);
    c.PushBtnChanged(false, &c.stripe, 0);
    // The log was last cleared before the start, so this counts stops over both the press and the
    // release.
    EXPECT_EQ(SentOf(ApiOpcode::StopGenerator).size(), 1u);
  }
}

// The client is told of a change although each button still has the state it had before, which is
// how a click let go outside looks. The handler has to notice that nothing changed and send no
// command.
TEST_F(ConsoleTest, AClickLetGoOutsideAButtonSendsNothing) {
  interfaces->SetAnswer(Op(ApiOpcode::IsGeneratorRunning), 1);
  SMPTEConsole& c = Open();
  ASSERT_EQ(c.stripe.State(), kBtnOn) << "running in mode 0: Stripe is lit";
  interfaces->Forget();
  c.PushBtnChanged(true, &c.stripe, 0);
  c.PushBtnChanged(false, &c.regenerate, 0);
  c.PushBtnChanged(false, &c.stopFreewheel, 0);
  EXPECT_TRUE(interfaces->Commands().empty());
}

// A click sends zero times at once, and the old ones come back when a heartbeat falls on a later
// tick. The first Idle runs at the click's own tick and must not restore yet; Tick moves the clock
// by 100 ms and brings back 500 and 5000.
TEST_F(ConsoleTest, StopFreewheelRestoresTheTimesOnALaterHeartbeat) {
  interfaces->SetAnswer(Op(ApiOpcode::GetFreewheelAddress), 500);
  interfaces->SetAnswer(Op(ApiOpcode::GetFreewheelClock), 5000);
  SMPTEConsole& c = Open();
  c.stopFreewheel.SetState(kBtnOn);
  c.PushBtnChanged(true, &c.stopFreewheel, 0);
  EXPECT_EQ(SentOf(ApiOpcode::SetFreewheel), (std::vector<Sent>{{122, {0, 0}}})) << "no wait inside the click";
  EXPECT_EQ(c.stopFreewheel.State(), kBtnOff);
  c.Idle();
  EXPECT_EQ(SentOf(ApiOpcode::SetFreewheel).size(), 1u) << "the clock has not moved yet";
  Tick();
  EXPECT_EQ(SentOf(ApiOpcode::SetFreewheel), (std::vector<Sent>{{122, {0, 0}}, {122, {500, 5000}}}));
}

TEST_F(ConsoleTest, KnobSendsTheSquareAndFollowsTheDriver) {
  SMPTEConsole& c = Open();
  // The driver's answer differs from what is sent on purpose: 255 goes out as 255 * 255 = 65025,
  // while the knob ends at 100, the root of 10000. A knob that merely kept its own value would
  // fail here.
  interfaces->SetAnswer(Op(ApiOpcode::GetGeneratorLevel), 10000);
  c.KnobTurned(255, 0);
  EXPECT_EQ(SentOf(ApiOpcode::SetGeneratorLevel), (std::vector<Sent>{{141, {65025}}}));
  EXPECT_EQ(c.level.RoundedValue(), 100);
}

// The time picked from a menu wins and the other one follows. Raising the address lifts a shorter
// clock to match, and lowering the clock pulls a longer address down. In the last row 200 ms is
// already below 30000 ms, so both go out unchanged.
TEST_F(ConsoleTest, FreewheelClockNeverShorterThanTheAddress) {
  struct Case {
    bool address;                       // which menu
    uint32_t startAddress, startClock;  // row indices before
    INT_PTR choice;                     // menu command (row + 1)
    uint32_t address_ms, clock_ms;
  };
  const Case cases[] = {
      {true, 4, 1, 7, 5000, 5000},                // address "5 seconds" over clock "1 second"
      {false, 7, 4, 1, 0, 0},                     // clock "none" under address "10 seconds"
      {true, 0, 0, 9, 0xFFFFFFFFu, 0xFFFFFFFFu},  // address "infinite"
      {true, 2, 5, 3, 200, 30000},                // nothing to move
  };
  SMPTEConsole& c = Open();
  for (const Case& k : cases) {
    interfaces->SetAnswer(Op(ApiOpcode::GetFreewheelAddress), SMPTEConsole::kAddressTimes[k.startAddress].ms);
    interfaces->SetAnswer(Op(ApiOpcode::GetFreewheelClock), SMPTEConsole::kClockTimes[k.startClock].ms);
    c.RefreshAll();
    interfaces->Forget();
    // The session has to exist before the press, because it supplies the answer to the menu that
    // the press opens.
    ui::Session session([&](const ui::Modal&) { return ui::Reply::Answer(k.choice); });
    (k.address ? c.freewheelAddress : c.freewheelClock).OnMouseDown({2, 2}, 0);
    EXPECT_EQ(SentOf(ApiOpcode::SetFreewheel), (std::vector<Sent>{{122, {k.address_ms, k.clock_ms}}})) << k.choice;
  }
}

TEST_F(ConsoleTest, DismissedMenusChangeNothing) {
  interfaces->SetAnswer(Op(ApiOpcode::GetClockSourceId), 0);
  SMPTEConsole& c = Open();
  // Answer 0 stands for a menu closed without a choice; real rows start at 1.
  ui::Session session([&](const ui::Modal&) { return ui::Reply::Answer(0); });
  for (PopupBtn* p : {&c.source, &c.destination, &c.freewheelAddress, &c.freewheelClock, &c.clock, &c.frameRate})
    p->OnMouseDown({2, 2}, 0);
  for (ApiOpcode op : {ApiOpcode::SetSmpteSource, ApiOpcode::SetGeneratorDestination, ApiOpcode::SetFreewheel,
                       ApiOpcode::SetClockSource, ApiOpcode::SetFrameRate, ApiOpcode::SetFrameRateControl})
    EXPECT_TRUE(SentOf(op).empty()) << static_cast<uint32_t>(op);
  // No heartbeat runs after the presses, so the flag they raised is still pending.
  EXPECT_EQ(ReadDriverFlags() & kFlagRefreshSoon, kFlagRefreshSoon);
}

TEST_F(ConsoleTest, FrameRateRowsAreBracketedByControl) {
  SMPTEConsole& c = Open();
  // Command 4 is the fourth row, since commands count from 1.
  ui::Session session([&](const ui::Modal&) { return ui::Reply::Answer(4); });  // "29.97 fps Non-Drop"
  c.frameRate.OnMouseDown({2, 2}, 0);
  // After the ownership query, control is taken with 1 and given back with 0 around the change
  // itself. The 23 is the fixture's client id, and 2 with 3 means run at 29.97 but count at 30.
  EXPECT_EQ(interfaces->Commands(),
            (std::vector<Sent>{{118, {64}}, {117, {23, 1}}, {119, {23, 2, 3}}, {117, {23, 0}}}));
}

TEST_F(ConsoleTest, FrameRateOwnedElsewhereShowsTheOwnerAndChangesNothing) {
  interfaces->SetAnswer(Op(ApiOpcode::GetFrameRateOwner), 1);
  interfaces->SetText(Op(ApiOpcode::GetFrameRateOwner), u"Sequencer");
  SMPTEConsole& c = Open();
  // Collects every box or menu shown. A size of one proves the menu did not open behind the
  // message.
  std::vector<ui::Modal> seen;
  ui::Session session([&](const ui::Modal& m) {
    seen.push_back(m);
    return ui::Reply::Answer(IDOK);
  });
  c.frameRate.OnMouseDown({2, 2}, 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, ui::ModalKind::kMessageBox);
  EXPECT_EQ(seen[0].text, "The frame rate cannot change because another application is controlling it.Sequencer.");
  // The ownership query is the sole command, so control was not even asked for.
  EXPECT_EQ(interfaces->Opcodes(), std::vector<uint32_t>{118});
}

// Drop-frame comes first so that the move to 25 fps also has to clear the separator.
TEST_F(ConsoleTest, DropFrameFormatShowsTheSeparatorAndBoundsTypedFrames) {
  SMPTEConsole& c = Open();
  interfaces->SetAnswer(Op(ApiOpcode::GetFrameRate), 2);
  interfaces->SetAnswer(Op(ApiOpcode::GetFrameCountFormat), 2);
  c.RefreshAll();
  EXPECT_STREQ(c.frameRate.Caption()->Text(), "29.97 fps Drop");
  EXPECT_TRUE(c.reader.DropFrame());
  EXPECT_TRUE(c.generator.DropFrame());
  interfaces->SetAnswer(Op(ApiOpcode::GetFrameRate), 1);
  interfaces->SetAnswer(Op(ApiOpcode::GetFrameCountFormat), 1);
  c.RefreshAll();
  EXPECT_FALSE(c.generator.DropFrame());
  EXPECT_EQ(c.generator.FieldAt(SmpteDisplay::kFrames).largest, 24u) << "25 fps numbers frames 0-24";
}

TEST(ClockLabelTest, SuffixTellsTheSourceAndLongNamesStayBounded) {
  struct Case {
    const char* name;
    const char* label;
  };
  // The word SMPTE in a name does not settle the suffix: the third row has it and still gets
  // Internal, while the fourth lacks it and gets SMPTE. The first two rows differ by that one word
  // and get different suffixes.
  const Case cases[] = {
      {"ADAT 9-Pin SMPTE", "ADAT 9-Pin SMPTE / SMPTE"},
      {"ADAT 9-Pin", "ADAT 9-Pin / ADAT"},
      {"ADAT Optical SMPTE", "ADAT Optical SMPTE / Internal"},
      {"Video Sync", "Video Sync / SMPTE"},
      {"Word Clock", "Word Clock / Internal"},
  };
  for (const Case& k : cases) {
    char label[64];
    MakeClockLabel(k.name, label);
    EXPECT_STREQ(label, k.label);
  }
  // The name is cut and the suffix kept whole: 64 bytes less the terminator leave 63, and " /
  // Internal" takes 11, so 52 letters remain. Filling the buffer with x first makes a missing
  // terminator show up in the comparison.
  const std::string longName(255, 'w');
  char label[64];
  std::memset(label, 'x', sizeof label);
  MakeClockLabel(longName.c_str(), label);
  EXPECT_EQ(std::string(label), std::string(63 - 11, 'w') + " / Internal");
}

}  // namespace
}  // namespace tctest
