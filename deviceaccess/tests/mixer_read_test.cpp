// The model's periodic work: the state read with its diff, the hold-off,
// meters, talkback inputs, driver flags and the visible range.
#include <algorithm>

#include "mixer_fixture.h"

namespace {

// True for an empty log too, so a caller that needs something to have been told checks that
// separately. The space at the end of the prefix matters: "5 " matches strip 5 but not strip 50.
bool AllFor(const Log& calls, const std::string& prefix) {
  return std::all_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// Writes single bytes at fixed offsets and lays them over the structure, so a field that moves or
// changes size fails here. The block is four buses of 172 bytes (20 inputs of 8 bytes, then level
// and destination), the flags at 688, the status at 692, four preamp bytes at 696 and twenty
// 4-byte input words at 700, which ends it at 700 + 4 * 20 = 780.
TEST(MixerSnapshotLayout, AccessorsReadTheDriversBytes) {
  uint8_t raw[780] = {};
  const size_t entry = 172 * 2 + 8 * 5;  // bus 2, input 5
  raw[entry] = 0x34, raw[entry + 1] = 0x12;
  // Pan is kept as an unsigned byte with 64 added, so 0 reads as -64 and 64 as the centre.
  raw[entry + 4] = 0;                                    // pan -64
  raw[entry + 5] = 0x3;                                  // mute and solo
  raw[172 * 3 + 160] = 0x00, raw[172 * 3 + 161] = 0x80;  // bus 3 level 0x8000
  raw[172 * 3 + 164] = 0x17;                             // destination 7, muted
  // These bytes form one little-endian word: boosts from bit 0, input levels from bit 8, the
  // computer output at bit 16. 0x08 sets bit 3, hence Boost(3) and not Boost(2).
  raw[688] = 0x08, raw[689] = 0x01, raw[690] = 0x01;     // boost 3, level 0, computer output
  raw[692] = 0x01;
  // The two top bits are the pad and changed flags; the trim has to come back as 53 with both
  // masked off.
  raw[696 + 2] = 0x80 | 0x40 | 53;
  // Byte 777 is the second of input 19's word. 0x20 is the phase bit and the bits below it are the
  // trim.
  raw[700 + 4 * 19 + 1] = 0x20 | 17;
  MixerSnapshot s;
  memcpy(&s, raw, sizeof s);
  EXPECT_EQ(s.Fader(2, 5), 0x1234u);
  EXPECT_EQ(s.Pan(2, 5), -64);
  EXPECT_TRUE(s.Muted(2, 5) && s.Soloed(2, 5));
  EXPECT_EQ(s.BusLevel(3), 0x8000u);
  EXPECT_EQ(s.BusDestination(3), 7);
  EXPECT_TRUE(s.BusMuted(3));
  EXPECT_TRUE(s.Boost(3) && !s.Boost(2) && s.InputLevel(0) && s.IncludesComputerOutput() && s.InSync());
  EXPECT_EQ(s.PreampTrim(2), 53);
  EXPECT_TRUE(s.PreampPad(2) && s.PreampChanged(2));
  EXPECT_EQ(s.Trim(19), 17);
  EXPECT_TRUE(s.PhaseInverted(19));
  // Outside the block: nothing, never a read past it.
  EXPECT_EQ(s.Fader(4, 0) + s.Fader(0, 20) + s.Fader(-1, 0) + s.BusLevel(4), 0u);
  // 8, 20 and 4 are the first indexes past the boosts, the input words and the preamps.
  EXPECT_FALSE(s.Boost(8) || s.PhaseInverted(20) || s.PreampPad(4));
}

TEST_F(MixerTest, FirstReadPushesEverythingThenOnlyWhatChanged) {
  MixerSnapshot state = Busy();
  fake->SetState(state);
  auto& model = Model();
  Log first = Read();
  // Every visible strip gets its values, in this order, on the current bus.
  Log strip3(first.begin(), first.end());
  // Keeps the lines of strip 3 in the order they were told, so the comparison fixes the order
  // within a strip but not how the strips follow one another.
  strip3.erase(std::remove_if(strip3.begin(), strip3.end(), [](auto& c) { return c.rfind("3 ", 0) != 0; }),
               strip3.end());
  EXPECT_EQ(strip3, (Log{"3 SetFader 30", "3 SetMute 1", "3 SetSolo 1", "3 SetPan 3", "3 SetPhaseInvert 1",
                         "3 SetTrim 255 1", "3 SetBoost 1", "3 SetInputLevel 0"}));
  EXPECT_EQ(std::count(first.begin(), first.end(), "bus RefreshAll"), 1);
  EXPECT_NE(std::find(first.begin(), first.end(), "bus ShowIncludeComputerOutput 1"), first.end());
  EXPECT_TRUE(Read().empty()) << "nothing changed, nothing told";

  // The diff is against the last state applied. Strip 5 must hear of its fader first, as 0x4000 =
  // 16384, and no other strip may hear anything.
  state.buses[0].inputs[5].fader = 0x4000;
  fake->SetState(state);
  Log one = Read();
  EXPECT_FALSE(one.empty());
  EXPECT_TRUE(AllFor(one, "5 ")) << "one changed fader reaches one strip";
  EXPECT_EQ(one.front(), "5 SetFader 16384");
  EXPECT_EQ(model.Snapshot().Fader(0, 5), 0x4000u);

  state.buses[1].inputs[5].fader = 7;  // another bus: not shown
  fake->SetState(state);
  EXPECT_TRUE(Read().empty());

  // The second byte of an input's word, the one that holds trim and phase in the layout above.
  state.inputWords[6][1] = 9;  // trim
  fake->SetState(state);
  EXPECT_TRUE(AllFor(Read(), "6 "));
}

// A change of bus makes the next read a full one: the diff alone would miss values that are the
// same in the old and the new state but were never shown. Bus 2 faders in the busy state run 2000,
// 2010 up to 2070 for the eight strips.
TEST_F(MixerTest, BusSwitchPushesEveryValueOfTheNewBus) {
  fake->SetState(Busy());
  auto& model = Model();
  Read();
  model.SelectBus(2);
  Log calls = Read();
  for (int i = 0; i < 8; ++i) {
    std::string fader = std::to_string(i) + " SetFader " + std::to_string(2000 + 10 * i);
    EXPECT_NE(std::find(calls.begin(), calls.end(), fader), calls.end()) << fader;
  }
  // The refresh has to come after the strip values, as the last call of the read.
  EXPECT_EQ(calls.back(), "bus RefreshAll");
  EXPECT_FALSE(model.FullRefreshPending());
  // Buses count from 0 to 3, so 4 is ignored and the selection stays.
  model.SelectBus(4);  // not a bus
  EXPECT_EQ(model.CurrentBus(), 2);
}

// The status 0x6 has bit 0 clear, so the state is not in sync. The read still counts as done and
// hands the status out, but the state is dropped and the full refresh stays pending for a later
// read to carry out.
TEST_F(MixerTest, UnlockedStateIsReadButNotApplied) {
  MixerSnapshot state = Busy();
  state.status = 0x6;
  fake->SetState(state);
  auto& model = Model();
  model.SetPlugInHost(&console);
  // Starts at a value the driver does not send, to show that the read writes it.
  uint32_t status = 99;
  EXPECT_TRUE(model.ReadMixerState(&status));
  EXPECT_EQ(status, 0x6u);
  EXPECT_TRUE(log.empty()) << "no client and no plug-in host told";
  // The busy state has 10 here; 0 shows that the model kept its own blank state.
  EXPECT_EQ(model.Snapshot().Fader(0, 1), 0u);
  EXPECT_TRUE(model.FullRefreshPending());
}

// A held-off read returns false, sets the status to 0 and sends no command. Once the hold-off ends
// the same call goes through with no other preparation.
TEST_F(MixerTest, HoldOffBlocksTheRead) {
  fake->SetState(Busy());
  auto& model = Model();
  model.SetPlugInHost(&console);
  uint32_t status = 5;
  holdOff.active = true;
  EXPECT_FALSE(model.ReadMixerState(&status));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(fake->Count("GetMixerState"), 0);
  EXPECT_TRUE(log.empty());
  holdOff.active = false;
  EXPECT_TRUE(model.ReadMixerState(&status));
  EXPECT_EQ(log.front(), "host UpdateSurfaces 0") << "the host sees the state before the strips";
}

// Builds the model directly, so that the hold-off is still running after construction. The
// constructor restarts it once, and the first read is refused until it ends.
TEST_F(MixerTest, ConstructionHoldsTheFirstReadOff) {
  FWMediator model(nullptr, &holdOff);
  EXPECT_EQ(holdOff.restarts, 1);
  uint32_t status = 0;
  EXPECT_FALSE(model.ReadMixerState(&status));
  holdOff.active = false;
  EXPECT_TRUE(model.ReadMixerState(&status));
}

// With the offline flag up, none of the three periodic reads sends a command or tells a strip. The
// refresh stays pending, so the state is shown in full by a later read.
TEST_F(MixerTest, OfflineReadsSendAndChangeNothing) {
  fake->SetState(Busy());
  fake->SetTalkbackInputs(2, 3);
  auto& model = Model();
  SetDriverFlags(kFlagDeviceOffline);
  uint32_t status = 0;
  EXPECT_FALSE(model.ReadMixerState(&status));
  model.ReadMeters();
  model.ReadTalkbackInputs();
  EXPECT_TRUE(fake->Log().empty());
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(model.FullRefreshPending());
}

// A driver error in a periodic read is swallowed: the state read returns false and the other two
// just return. An exception here would fail the test. The setters differ and throw CnslException
// for such an error.
TEST_F(MixerTest, FailingReadsAreSilent) {
  fake->SetState(Busy());
  auto& model = Model();
  fake->Fail(static_cast<uint32_t>(ApiOpcode::GetMixerState), 7);
  fake->Fail(static_cast<uint32_t>(ApiOpcode::GetBusMeters), 7);
  fake->Fail(static_cast<uint32_t>(ApiOpcode::GetTalkbackInputs), 7);
  uint32_t status = 0;
  EXPECT_FALSE(model.ReadMixerState(&status));
  model.ReadMeters();
  model.ReadTalkbackInputs();
  EXPECT_TRUE(log.empty());
}

TEST_F(MixerTest, RefusedPhonesCommandDoesNotStopTheState) {
  MixerSnapshot state = Busy();
  // Gives the current bus destination 3, so that following the active mix calls for a phones
  // command during the read.
  state.buses[0].destinationMute = 3;
  fake->SetState(state);
  auto& model = Model();
  model.SetPhonesFollowActiveMix(true);
  fake->Fail(static_cast<uint32_t>(ApiOpcode::SetPhonesAssignment), 7);
  uint32_t status = 0;
  // The phones command is refused once, yet the state is applied and the refresh done. A refusal
  // that stopped the read would leave the level at 0 and the refresh pending.
  EXPECT_NO_THROW(EXPECT_TRUE(model.ReadMixerState(&status)));
  EXPECT_EQ(fake->Count("SetPhonesAssignment"), 1);
  EXPECT_EQ(model.Snapshot().BusLevel(0), 0x2000u);
  EXPECT_FALSE(model.FullRefreshPending());
}

// The lamp is worked out from the inputs of the current bus whether or not they are in view. Input
// 12 has no strip here, so the lamp call is the only one expected.
TEST_F(MixerTest, SoloLampFollowsTheCurrentBus) {
  MixerSnapshot state{};
  state.status = 1;
  fake->SetState(state);
  auto& model = Model();
  Read();
  state.buses[0].inputs[12].bits = MixerSnapshot::kSolo;  // not visible, still counts
  fake->SetState(state);
  Log calls = Read();
  EXPECT_EQ(calls, Log{"bus SetSoloActive 1"});
  EXPECT_TRUE(Read().empty());
  // Bus 1 has no solo, so switching to it must turn the lamp off although bus 0 still has one.
  model.SelectBus(1);
  calls = Read();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "bus SetSoloActive 0"), calls.end());
}

// On model 4 the trim comes from the preamp bytes, turned into a knob position of 64 + 191 * trim
// / 53, so 53 gives 255. The last argument of SetTrim follows the changed bit in both reads: 0 for
// preamp 1, which lacks it, and 1 for preamp 2.
TEST_F(MixerTest, ModelFourPreampTrimsGoByTheirChangedBit) {
  fake->SetDevices({FakeMixer::Device{0x44, 4}});
  MixerSnapshot state{};
  state.status = 1;
  state.preamp[1] = 53 | MixerSnapshot::kPreampPad;
  state.inputWords[1][1] = 5;  // the per-input trim is not shown on model 4
  fake->SetState(state);
  auto& model = Model();
  Log first = Read();
  EXPECT_NE(std::find(first.begin(), first.end(), "1 SetTrim 255 0"), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), "1 SetPad 1"), first.end());
  // Four calls, one for each preamp; the other strips in view get none, and the 5 in the input
  // word does not show up.
  EXPECT_EQ(std::count_if(first.begin(), first.end(), [](auto& c) { return c.find("SetTrim") != std::string::npos; }),
            4);
  state.preamp[2] = MixerSnapshot::kPreampChanged | 10;
  fake->SetState(state);
  EXPECT_EQ(Read(), (Log{"2 SetTrim 100 1", "2 SetPad 0"}));
  EXPECT_EQ(model.TrimPosition(2), 100);  // 64 + 191 * 10 / 53 = 100.04
}

// The block holds 20 inputs for a bus, whatever count the driver gives, and the model must not
// index past them. In the meter block, words 20 to 23 are the master meters, so a strip 20 would
// show a master level as its own.
TEST_F(MixerTest, DriverCountAboveTheBlockIsLimited) {
  fake->SetInputCount(24);
  fake->SetState(Busy());
  BusMeters meters{};
  for (uint32_t i = 0; i < 24; ++i) meters.words[i] = 100 + i;
  fake->SetMeters(meters);
  auto& model = Model(0, 30);
  EXPECT_EQ(model.InputCount(), 20);
  EXPECT_EQ(model.VisibleInputCount(), 20);
  Read();
  model.ReadMeters();
  model.ReadTalkbackInputs();
  EXPECT_EQ(std::count(log.begin(), log.end(), "19 SetMeter 119"), 1);
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](auto& c) { return c.rfind("20 ", 0) == 0; }));
}

TEST_F(MixerTest, MetersOfTheCurrentBusReachTheVisibleStrips) {
  MixerSnapshot state = Busy();
  fake->SetState(state);
  BusMeters meters{};
  for (uint32_t i = 0; i < 24; ++i) meters.words[i] = 100 + i;
  fake->SetMeters(meters);
  auto& model = Model(4, 3);
  Read();
  model.SelectBus(3);
  Read();
  // Drops what the two state reads told and sent, so the exact comparisons below cover the meter
  // read alone.
  log.clear();
  fake->ClearLog();
  model.ReadMeters();
  EXPECT_EQ(fake->Log(), Log{"GetBusMeters 3 4"}) << "bus 3, its destination from the state";
  // Word i belongs to input i, so strips 4 to 6 get 104 to 106. Words 20 and 21 are the master
  // meters, 22 and 23 the clip values, and these are told before the strips.
  EXPECT_EQ(log, (Log{"bus SetMasterMeters 120 121", "bus SetMasterClip 122 123", "4 SetMeter 104", "5 SetMeter 105",
                      "6 SetMeter 106"}));
}

TEST_F(MixerTest, TalkbackInputsAreToldWhenTheyChange) {
  fake->SetInputCount(4);
  auto& model = Model(0, 4);
  model.ReadTalkbackInputs();
  EXPECT_EQ(log, (Log{"0 SetTalkbackMic 0", "0 SetListenbackMic 0", "1 SetTalkbackMic 0", "1 SetListenbackMic 0",
                      "2 SetTalkbackMic 0", "2 SetListenbackMic 0", "3 SetTalkbackMic 0", "3 SetListenbackMic 0"}))
      << "the first read tells every strip, even of none";
  log.clear();
  model.ReadTalkbackInputs();
  EXPECT_TRUE(log.empty());
  // Talkback moves to input 2 and listenback to input 1, counted from 0. Only these two lines are
  // checked; the test leaves open what else is told.
  fake->SetTalkbackInputs(2, 1);
  model.ReadTalkbackInputs();
  EXPECT_EQ(std::count(log.begin(), log.end(), "2 SetTalkbackMic 1"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "1 SetListenbackMic 1"), 1);
}

// With no flag up the poll returns false and sends nothing. With one up it reloads the device's
// values and tells those the flag concerns. It leaves the flags alone, so whoever polls has to
// clear them, or the next poll does the work again.
TEST_F(MixerTest, PollActsOnDriverFlags) {
  fake->SetTalkbackStates(true, false, true);
  auto& model = Model();
  model.SetPlugInHost(&console);
  EXPECT_FALSE(model.PollDevice());
  EXPECT_TRUE(fake->Log().empty());

  SetDriverFlags(kFlagTalkbackSwitched);
  EXPECT_TRUE(model.PollDevice());
  EXPECT_EQ(log, (Log{"bus ShowTalkback 1", "bus ShowListenback 0", "bus ShowTalkbackLink 1"}));
  EXPECT_EQ(fake->Count("GetSampleRate"), 1) << "the device's values are re-read first";
  EXPECT_EQ(ReadDriverFlags(), kFlagTalkbackSwitched) << "the poll clears nothing";

  ClearDriverFlags(kFlagTalkbackSwitched);
  Clear();
  // The new count is picked up only because the refresh flag makes the poll reload.
  fake->SetInputCount(6);
  SetDriverFlags(kFlagRefreshSoon);
  EXPECT_TRUE(model.PollDevice());
  EXPECT_EQ(log, Log{"host BroadcastRefresh"});
  EXPECT_EQ(model.InputCount(), 6);
}

TEST_F(MixerTest, VisibleRangeEndsAtTheLastInput) {
  // The count is limited to the inputs first, then the start is moved back until the range fits.
  // With 18 inputs, 15 + 8 = 23 is too far, so the range starts at 18 - 8 = 10. With 6 inputs the
  // count becomes 6 and the start 0. A negative start becomes 0.
  const struct {
    uint32_t inputs;
    int32_t first, count, wantFirst, wantCount;
  } cases[] = {{18, 15, 8, 10, 8}, {6, 15, 8, 0, 6}, {18, 0, 8, 0, 8}, {18, 10, 8, 10, 8}, {18, -3, 4, 0, 4}};
  for (const auto& c : cases) {
    fake->SetInputCount(c.inputs);
    auto& model = Model(c.first, c.count);
    EXPECT_EQ(model.FirstVisibleInput(), c.wantFirst) << c.inputs << " " << c.first;
    EXPECT_EQ(model.VisibleInputCount(), c.wantCount) << c.inputs << " " << c.first;
  }
}

TEST_F(MixerTest, VisibleRangeClearsOnlyTheFlagsItActedOn) {
  auto& model = Model(0, 8);
  model.SetVisibleInputs(0, 8);
  EXPECT_TRUE(log.empty()) << "same range, no flags: nothing";

  // A notification arriving while the model reloads survives the clear.
  fake->OnCommand([](uint32_t opcode) {
    // The input count is asked for during the reload, which makes it a moment after the flags were
    // read and before they are cleared.
    if (opcode == static_cast<uint32_t>(ApiOpcode::GetMixInputCount)) SetDriverFlags(kFlagTalkbackSwitched);
  });
  SetDriverFlags(kFlagChanged800 | kFlagRefreshSoon | kFlagDeviceListChanged);
  model.SetVisibleInputs(0, 8);
  fake->OnCommand(nullptr);
  // The clear must take away just the two flags acted on. Writing 0 instead would lose the
  // talkback flag raised in between, and the device list flag, which this call does not handle.
  EXPECT_EQ(ReadDriverFlags(), kFlagTalkbackSwitched | kFlagDeviceListChanged);
  EXPECT_EQ(log.front(), "bus SetInputRange 0 8 18") << "a reload lays the strips out again";
  EXPECT_TRUE(model.FullRefreshPending());
}

TEST_F(MixerTest, FocusChannelSelectsTheBusAndScrollsToTheChannel) {
  auto& model = Model(0, 8);
  // Channel 12 is outside 0 to 7, so the view moves, but no further than 18 - 8 = 10.
  model.FocusChannel(12, 3);
  EXPECT_EQ(model.CurrentBus(), 3);
  EXPECT_EQ(model.FirstVisibleInput(), 10);
  fake->SetSampleRate(192000);
  SetDriverFlags(kFlagChanged800);  // re-read the rate
  model.PollDevice();
  ClearDriverFlags(kFlagChanged800);
  model.FocusChannel(11, 2);  // only two buses now; 11 is in view
  EXPECT_EQ(model.CurrentBus(), 3);
  EXPECT_EQ(model.FirstVisibleInput(), 10);
}

TEST_F(MixerTest, EmptyDeviceListFailsWithNoDevice) {
  auto& model = Model();
  fake->SetDevices({});
  SetDriverFlags(kFlagDeviceListChanged);
  model.UpdateDeviceList();
  // While the hold-off runs, the state read would return false before it looked for a device.
  PassHoldOff();
  uint32_t status = 0;
  // Gives the code of the error thrown, or -1 if the call returned normally. Having no device is
  // thrown even by the periodic state read, unlike a driver error, which it swallows.
  const auto code = [](auto&& call) {
    try {
      call();
    } catch (const CnslError& e) {
      return e.code;
    }
    return -1;
  };
  EXPECT_EQ(code([&] { model.ReadMixerState(&status); }), kCnslNoDevice);
  EXPECT_EQ(code([&] { model.TrimPosition(0); }), kCnslNoDevice);
  EXPECT_EQ(code([&] { model.IsPhaseInverted(0); }), kCnslNoDevice);
}

}  // namespace
