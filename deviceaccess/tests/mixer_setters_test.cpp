// The model's setters and bus operations: what reaches the driver, what the
// strips are told, and the one commit that closes a change.
#include <functional>

#include "memory_stream.h"
#include "mixer_fixture.h"

namespace {

// A commit shows up in the command log as this pair, in this order.
const std::string P = "PrepareMixerChanges", A = "ApplyMixerChanges";
constexpr int32_t kShift = kModAllInputs, kCtrl = kModPartner, kSpace = kModAllBuses;

// One row of the table: the device to set up, one call on the model, and the exact commands and
// strip calls it must lead to, both in order.
struct FanOut {
  const char* name;
  uint32_t model;
  // The rate decides how many buses "all buses" covers: at 192000 two, except on model 4, which
  // keeps four.
  uint32_t rate;
  std::function<void(FWMediator&)> change;
  Log commands;
  Log told;
};

TEST_F(MixerTest, FanOutByModifiers) {
  // Commands name the bus first, then the input. The partner is the other input of the pair 0/1 or
  // 2/3. Pan is limited to -64..64 and sent with 64 added, so 80 goes out as 128 and its mirror as
  // 0. With all inputs and partner together, even inputs get the mirrored side: 20 on input 1
  // gives 84 on odd inputs and 44 on even ones. The last argument of each call asks for the echo
  // to the strips and the commit; the plug-in host passes false and gets neither.
  const FanOut cases[] = {
      {"solo",
       2,
       48000,
       [](FWMediator& m) { m.ChangeSolo(2, 1, true, 0, true); },
       {"SetInputSolo 1 2 1", P, A},
       {"2 SetSolo 1"}},
      {"solo with partner",
       2,
       48000,
       [](FWMediator& m) { m.ChangeSolo(2, 1, true, kCtrl, true); },
       {"SetInputSolo 1 2 1", "SetInputSolo 1 3 1", P, A},
       {"2 SetSolo 1", "3 SetSolo 1"}},
      {"solo on all inputs of two buses",
       2,
       192000,
       [](FWMediator& m) { m.ChangeSolo(1, 0, true, kShift | kSpace | kCtrl, true); },
       {"SetInputSolo 0 0 1", "SetInputSolo 1 0 1", "SetInputSolo 0 1 1", "SetInputSolo 1 1 1", "SetInputSolo 0 2 1",
        "SetInputSolo 1 2 1", "SetInputSolo 0 3 1", "SetInputSolo 1 3 1", P, A},
       {"0 SetSolo 1", "1 SetSolo 1", "2 SetSolo 1", "3 SetSolo 1"}},
      {"model 4 keeps four buses at any rate",
       4,
       192000,
       [](FWMediator& m) { m.ChangeMute(0, 2, true, kSpace | kCtrl, true); },
       {"SetInputMute 0 0 1", "SetInputMute 0 1 1", "SetInputMute 1 0 1", "SetInputMute 1 1 1", "SetInputMute 2 0 1",
        "SetInputMute 2 1 1", "SetInputMute 3 0 1", "SetInputMute 3 1 1", P, A},
       {"0 SetMute 1", "1 SetMute 1"}},
      {"fader limited to unity",
       2,
       48000,
       [](FWMediator& m) { m.ChangeFader(1, 3, 0x9000, kCtrl, true); },
       {"SetInputFader 3 1 32768", "SetInputFader 3 0 32768", P, A},
       {"1 SetFader 32768", "0 SetFader 32768"}},
      {"pan limited, partner mirrored",
       2,
       48000,
       [](FWMediator& m) { m.ChangePan(2, 0, 80, kCtrl, true); },
       {"SetInputPan 0 2 128", "SetInputPan 0 3 0", P, A},
       {"2 SetPan 64", "3 SetPan -64"}},
      {"pan on all inputs by side",
       2,
       48000,
       [](FWMediator& m) { m.ChangePan(1, 0, 20, kShift | kCtrl, true); },
       {"SetInputPan 0 0 44", "SetInputPan 0 1 84", "SetInputPan 0 2 44", "SetInputPan 0 3 84", P, A},
       {"0 SetPan -20", "1 SetPan 20", "2 SetPan -20", "3 SetPan 20"}},
      {"pan on all inputs",
       2,
       48000,
       [](FWMediator& m) { m.ChangePan(3, 1, -20, kShift, true); },
       {"SetInputPan 1 0 44", "SetInputPan 1 1 44", "SetInputPan 1 2 44", "SetInputPan 1 3 44", P, A},
       {"0 SetPan -20", "1 SetPan -20", "2 SetPan -20", "3 SetPan -20"}},
      {"boost has no buses",
       2,
       48000,
       [](FWMediator& m) { m.ChangeBoost(3, true, kCtrl | kSpace, true); },
       {"SetInputBoost 3 1", "SetInputBoost 2 1", P, A},
       {"3 SetBoost 1", "2 SetBoost 1"}},
      {"input level on all inputs",
       2,
       48000,
       [](FWMediator& m) { m.ChangeInputLevel(0, false, kShift, true); },
       {"SetInputLevelSwitch 0 0", "SetInputLevelSwitch 1 0", "SetInputLevelSwitch 2 0", "SetInputLevelSwitch 3 0", P,
        A},
       {"0 SetInputLevel 0", "1 SetInputLevel 0", "2 SetInputLevel 0", "3 SetInputLevel 0"}},
      {"pad on model 4: each send commits",
       4,
       48000,
       [](FWMediator& m) { m.ChangePad(1, true, kCtrl, true); },
       {"SetInputPad 1 1", P, A, "SetInputPad 0 1", P, A, P, A},
       {"1 SetPad 1", "0 SetPad 1"}},
      {"pad elsewhere only tells the strip",
       2,
       48000,
       [](FWMediator& m) { m.ChangePad(1, true, 0, true); },
       {P, A},
       {"1 SetPad 1"}},
      {"phase invert on model 7",
       7,
       48000,
       [](FWMediator& m) { m.ChangePhaseInvert(0, true, 0, true); },
       {"SetInputPhaseInvert 0 1", P, A, P, A},
       {"0 SetPhaseInvert 1"}},
      {"plug-in host: no echo, no commit",
       2,
       48000,
       [](FWMediator& m) { m.ChangeFader(1, 0, 100, kCtrl, false); },
       {"SetInputFader 0 1 100", "SetInputFader 0 0 100"},
       {}},
  };
  // Four inputs keep the rows for all inputs short.
  fake->SetInputCount(4);
  for (const FanOut& c : cases) {
    // The device and rate have to be set before the model is built. A new model for each row keeps
    // a change in one row from reaching the next.
    fake->SetDevices({FakeMixer::Device{0x10, c.model}});
    fake->SetSampleRate(c.rate);
    auto& model = Model(0, 4);
    c.change(model);
    EXPECT_EQ(fake->Changes(), c.commands) << c.name;
    EXPECT_EQ(log, c.told) << c.name;
  }
}

// Unmuting an input also unmutes the buses it was unmuted on, if the last state read has them
// muted. Here that is buses 0 and 3. The input commands all go out before the bus commands, and a
// single commit closes them.
TEST_F(MixerTest, UnmutingAnInputUnmutesTheBusesItReached) {
  const struct {
    const char* name;
    int32_t bus, modifiers;
    bool notify;
    Log commands;
  } cases[] = {
      {"muted current bus", 0, 0, true, {"SetInputMute 0 2 0", "SetBusMute 0 0", P, A}},
      {"other bus, not muted", 1, 0, false, {"SetInputMute 1 2 0"}},
      {"other bus, muted", 3, 0, false, {"SetInputMute 3 2 0", "SetBusMute 3 0"}},
      {"all buses",
       1,
       kSpace,
       true,
       {"SetInputMute 0 2 0", "SetInputMute 1 2 0", "SetInputMute 2 2 0", "SetInputMute 3 2 0", "SetBusMute 0 0",
        "SetBusMute 3 0", P, A}},
  };
  MixerSnapshot state{};
  state.status = 1;
  // The destination in the low bits must not disturb the test for the mute bit; bus 3 has the bit
  // alone.
  state.buses[0].destinationMute = MixerSnapshot::kBusMute | 1;
  state.buses[3].destinationMute = MixerSnapshot::kBusMute;
  fake->SetState(state);
  for (const auto& c : cases) {
    auto& model = Model();
    // The model looks for muted buses in the state it last read, so without this read it would
    // find none. Clear() then drops what the read told.
    Read();
    Clear();
    model.ChangeMute(2, c.bus, false, c.modifiers, c.notify);
    EXPECT_EQ(fake->Changes(), c.commands) << c.name;
    const bool refreshed = std::find(log.begin(), log.end(), "bus RefreshAll") != log.end();
    // An unmute with its commit is three commands, so more than three means a bus was unmuted as
    // well. Then the strips are refreshed, but only for a caller that asked to be told.
    EXPECT_EQ(refreshed, c.notify && c.commands.size() > 3) << c.name;
  }
  // Muting touches no bus.
  auto& model = Model();
  Read();
  Clear();
  model.ChangeMute(2, 0, true, 0, true);
  EXPECT_EQ(fake->Changes(), (Log{"SetInputMute 0 2 1", P, A}));
}

// The bus mute argument is turned round on its way to the driver: false sends mute 1 and true
// sends 0. Without a modifier the setters act on the selected bus, here 2. Levels stop at 0x8000,
// so 0x10000 goes out as 32768.
TEST_F(MixerTest, BusSettersReachTheCurrentBusOrAll) {
  auto& model = Model();
  model.SelectBus(2);
  model.ChangeBusMute(false, 0);
  model.ChangeBusMute(true, kSpace);
  model.ChangeBusLevel(0x10000, 0);
  EXPECT_EQ(fake->Changes(), (Log{"SetBusMute 2 1", P, A, "SetBusMute 0 0", "SetBusMute 1 0", "SetBusMute 2 0",
                                  "SetBusMute 3 0", P, A, "SetBusLevel 2 32768", P, A}));
  fake->ClearLog();
  // This setter names its bus instead of using the selected one, but the all-buses modifier still
  // sends to all four.
  model.ChangeBusLevelAt(1, 5, 0);
  model.ChangeBusLevelAt(1, 6, kSpace);
  EXPECT_EQ(fake->Changes(),
            (Log{"SetBusLevel 1 5", "SetBusLevel 0 6", "SetBusLevel 1 6", "SetBusLevel 2 6", "SetBusLevel 3 6"}))
      << "the plug-in host commits";
}

// A destination belongs to one bus at a time. Before the current bus takes it, the bus that has it
// in the last state read is set to 0, the disabled entry. Several buses may have 0, so assigning 0
// takes it from no one.
TEST_F(MixerTest, DestinationIsTakenFromTheBusThatHasIt) {
  MixerSnapshot state{};
  state.status = 1;
  state.buses[1].destinationMute = 3;
  state.buses[2].destinationMute = MixerSnapshot::kBusMute | 5;
  fake->SetState(state);
  auto& model = Model();
  Read();
  Clear();
  model.AssignBusDestination(3);
  model.AssignBusDestination(0);
  EXPECT_EQ(fake->Changes(),
            (Log{"SetBusDestination 1 0", "SetBusDestination 0 3", P, A, "SetBusDestination 0 0", P, A}));
  fake->ClearLog();
  // With the phones following, selecting bus 1 sends its destination from the last state read,
  // still 3 because the assignments above were not read back. Bus 2 is found as the owner of 5
  // despite its mute bit, and the phones command goes out before the commit.
  model.SetPhonesFollowActiveMix(true);
  model.SelectBus(1);
  model.AssignBusDestination(5);
  EXPECT_EQ(fake->Changes(), (Log{"SetPhonesAssignment 3", "SetBusDestination 2 0", "SetBusDestination 1 5",
                                  "SetPhonesAssignment 5", P, A}));
}

// The strips still follow the user's hand while the device is offline, partner included, but
// neither a change nor a commit is sent.
TEST_F(MixerTest, OfflineSettersTellTheStripsAndSendNothing) {
  auto& model = Model();
  SetDriverFlags(kFlagDeviceOffline);
  model.ChangeFader(1, 0, 100, kCtrl, true);
  model.ChangeBoost(4, true, 0, true);
  model.ChangeBusMute(false, kSpace);
  model.AssignBusDestination(2);
  MemoryStream empty;
  model.LoadSettings(empty, 0, 0);
  EXPECT_TRUE(fake->Log().empty());
  EXPECT_EQ(log, (Log{"1 SetFader 100", "0 SetFader 100", "4 SetBoost 1", "bus RefreshAll"}));
}

// All inputs were asked for, yet the first refusal ends the loop: the log has the refused command
// itself, nothing for the other inputs, no commit and no echo. The driver's code reaches the
// caller in the exception.
TEST_F(MixerTest, FailingCommandStopsTheChangeBeforeItsCommit) {
  auto& model = Model();
  fake->Fail(static_cast<uint32_t>(ApiOpcode::SetInputSolo), 11);
  try {
    model.ChangeSolo(0, 0, true, kShift, true);
    FAIL() << "no exception";
  } catch (const CnslException& e) {
    EXPECT_EQ(e.Code(), 11);
  }
  EXPECT_EQ(fake->Changes(), Log{"SetInputSolo 0 0 1"});
  EXPECT_TRUE(log.empty());
}

// With commits deferred the commands go out as before but without the closing pair.
TEST_F(MixerTest, DeferredCommitsSendOnlyTheChange) {
  auto& model = Model();
  model.SetDeferCommits(true);
  model.ChangeFader(2, 0, 10, 0, true);
  model.ChangeBusLevel(10, 0);
  EXPECT_EQ(fake->Changes(), (Log{"SetInputFader 0 2 10", "SetBusLevel 0 10"}));
}

// Copying takes the selected bus from the last state read and pasting sends it to the bus selected
// then. The destination is not part of what is pasted.
TEST_F(MixerTest, PasteSendsTheCopiedBus) {
  fake->SetInputCount(3);
  auto& model = Model(0, 3);
  model.PasteBusSettings();
  EXPECT_TRUE(fake->Log().empty()) << "nothing copied, nothing sent";
  EXPECT_TRUE(log.empty());

  MixerSnapshot state = Busy();
  state.buses[2].destinationMute |= MixerSnapshot::kBusMute;
  // The raw byte 0, pan -64, is sent as it is; adding the 64 a second time would show here.
  state.buses[2].inputs[1].pan = 0;
  fake->SetState(state);
  model.SelectBus(2);
  // Must come before the copy, which otherwise would find none of these values in the model.
  Read();
  model.CopyBusSettings();
  model.SelectBus(1);
  Clear();
  model.PasteBusSettings();
  // Solo and mute come from (input + bus) & 3 in the busy state, bit 1 for solo and bit 0 for
  // mute. On bus 2 input 0 gives 2, solo only; input 1 gives 3, both; input 2 gives 0, neither.
  EXPECT_EQ(fake->Changes(),
            (Log{"SetBusMute 1 1", "SetBusLevel 1 8194", "SetInputSolo 1 0 1", "SetInputMute 1 0 0",
                 "SetInputFader 1 0 2000", "SetInputPan 1 0 62", "SetInputSolo 1 1 1", "SetInputMute 1 1 1",
                 "SetInputFader 1 1 2010", "SetInputPan 1 1 0", "SetInputSolo 1 2 0", "SetInputMute 1 2 0",
                 "SetInputFader 1 2 2020", "SetInputPan 1 2 64", P, A}));
  EXPECT_EQ(log, Log{"bus RefreshAll"});
  // The flag makes the next poll tell the plug-in host to refresh, since paste reports no single
  // values to it.
  EXPECT_TRUE(ReadDriverFlags() & kFlagRefreshSoon);
}

// A new name is taken only if the prompt was accepted and the text is not empty. The strips are
// refreshed in all three cases.
TEST_F(MixerTest, RenameKeepsTheNameUnlessANewOneIsGiven) {
  const struct {
    bool ok;
    const char* text;
    const char* name;
  } cases[] = {{true, "Drums", "Drums"}, {true, "", "Bus 2"}, {false, "Keys", "Bus 2"}};
  for (const auto& c : cases) {
    auto& model = Model();
    model.SelectBus(1);
    console.renameOk = c.ok;
    console.renameTo = c.text;
    model.RenameBus();
    // BusName hands out a string through the handle, and the caller releases it.
    CFString* name = nullptr;
    model.BusName(1, name);
    EXPECT_STREQ(name->Text(), c.name);
    CFString::Release(name);
    EXPECT_EQ(log, (Log{"prompt Bus 2", "bus RefreshAll"}));
  }
}

// Names that occur more than once are numbered, so the second "Analog" becomes "Analog 2". An
// index outside the list gives "None" rather than an error.
TEST_F(MixerTest, NamesOfInputsAndDestinations) {
  fake->SetInputCount(4);
  fake->SetDestinationCount(3);
  fake->SetInputNames({u"Analog", u"Analog", u"Analog", u"Mic"});
  auto& model = Model(0, 4);
  // One more than the driver's three, because index 0 is the "Disabled" entry. Valid indexes are 0
  // to 3 and 4 is the first outside.
  EXPECT_EQ(model.DestinationCount(), 4);
  // The handle starts out holding "old", so a call that leaves it untouched can be told from one
  // that fills it or sets it to null.
  auto text = [](auto&& fill) {
    CFString* handle = CFString::Create("old");
    fill(handle);
    std::string s = handle ? handle->Text() : "(null)";
    CFString::Release(handle);
    return s;
  };
  EXPECT_EQ(text([&](CFString*& h) { model.InputName(1, h); }), "Analog 2");
  // The long name is the shortened one: "Analog" turns into "Anlg", and the number stays.
  EXPECT_EQ(text([&](CFString*& h) { model.InputLongName(1, h); }), "Anlg 2");
  EXPECT_EQ(text([&](CFString*& h) { model.InputName(4, h); }), "None");
  EXPECT_EQ(text([&](CFString*& h) { model.InputName(-1, h); }), "None");
  EXPECT_EQ(text([&](CFString*& h) { model.DestinationName(0, h); }), "Disabled");
  EXPECT_EQ(text([&](CFString*& h) { model.DestinationName(2, h); }), "Out 2");
  EXPECT_EQ(text([&](CFString*& h) { model.DestinationName(4, h); }), "None");
  EXPECT_EQ(text([&](CFString*& h) { model.BusName(3, h); }), "Bus 4");
  SetDriverFlags(kFlagDeviceOffline);
  // Offline, the destination name is not filled in and the handle keeps its former string.
  EXPECT_EQ(text([&](CFString*& h) { model.DestinationName(1, h); }), "old");
}

}  // namespace
