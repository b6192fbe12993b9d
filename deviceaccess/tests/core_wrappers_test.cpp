// The mixer's commands of FWCoreDevice: what each sends, the offline
// defaults, the commit bracket, trim, bus count, names and the phones cache.
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "core_fixture.h"

namespace {

using Wrappers = CoreIOTest;

constexpr uint64_t D = CoreIOTest::kDeviceId;
// A commit is this pair in this order, prepare and then apply. Many setters append it to their own
// command, so the expected lists below reuse both constants.
const FakeInterfaces::Sent kPrepare{Op(ApiOpcode::PrepareMixerChanges), {D}};
const FakeInterfaces::Sent kApply{Op(ApiOpcode::ApplyMixerChanges), {D}};

// One row of a command table: a call on the device, the exact commands it has to send, and the
// value it has to return. The result is widened to 64 bits so that counts, flags and rates share
// one type.
struct Call {
  const char* name;
  std::function<int64_t(FWCoreDevice&)> run;  // the result, 0 for none
  std::vector<FakeInterfaces::Sent> sent;
  int64_t result = 0;
};

// Runs every call on the device and compares what went out and came back.
void RunCalls(FWCoreDevice& device, FakeInterfaces& interfaces, const std::vector<Call>& calls) {
  for (const Call& c : calls) {
    // The list is emptied before each row, but the device is shared by all rows. Values it caches
    // carry over from one row to the next, so the order of a table can matter.
    interfaces.Forget();
    int64_t result = c.run(device);
    EXPECT_EQ(interfaces.Commands(), c.sent) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

// Gives the lambdas around methods without a result something to return, matching the default
// result of a row.
int64_t None() { return 0; }

TEST_F(Wrappers, EachMethodSendsItsCommandToTheCurrentInterface) {
  auto device = DeviceOfModel(7);
  // The answers are set after the device has been built, so they reach the calls in the table and
  // not the reads made while it was set up. Commands without an answer here return 0.
  interfaces_->SetAnswer(Op(ApiOpcode::GetMixInputCount), 18);
  interfaces_->SetAnswer(Op(ApiOpcode::GetMixDestinationCount), 5);
  interfaces_->SetAnswer(Op(ApiOpcode::GetTalkback), 1);
  interfaces_->SetAnswer(Op(ApiOpcode::GetTalkbackDim), 64);
  interfaces_->SetAnswer(Op(ApiOpcode::GetListenbackMicInput), kNoMicInput);
  interfaces_->SetAnswer(Op(ApiOpcode::GetPhonesAssignment), 3);
  interfaces_->SetAnswer(Op(ApiOpcode::GetSampleRate), 48000);
  char text[64];
  DestinationRecord record{};
  const uint32_t has = Op(ApiOpcode::HasDeviceFeature);
  // Fields after the device id do not always follow the argument order: the input setters that
  // take a bus send the bus before the input. The destination count comes back one higher than the
  // driver's answer, 6 for 5. The rows also fix which setters commit at once and which, like solo,
  // mute, fader and pan, leave that to the caller.
  const std::vector<Call> calls = {
      {"CommitMixer",
       [](auto& d) {
         d.CommitMixer();
         return None();
       },
       {kPrepare, kApply}},
      {"HasDeviceFeature", [](auto& d) { return d.HasDeviceFeature(1); }, {{has, {D, 1}}}, 1},
      {"LoadDevicePreset",
       [](auto& d) {
         d.LoadDevicePreset(2);
         return None();
       },
       {{88, {D, 2}}}},
      {"GetDevicePresetName", [&](auto& d) { return d.GetDevicePresetName(1, text); }, {{89, {D, 1, 128}}}},
      {"SaveDevicePreset",
       [](auto& d) {
         d.SaveDevicePreset(1, "Live");
         return None();
       },
       {{90, {D, 1, 64}}}},
      {"GetMixDestinationCount", [](auto& d) { return d.GetMixDestinationCount(); }, {{84, {D}}}, 6},
      {"GetMixInputCount", [](auto& d) { return d.GetMixInputCount(); }, {{82, {D}}}, 18},
      {"GetChannelName",
       [&](auto& d) {
         d.GetChannelName(3, text, sizeof text, 0);
         return None();
       },
       {{83, {D, 3, 32}}}},
      {"GetMixDestinationName", [&](auto& d) { return d.GetMixDestinationName(2, &record); }, {{85, {D, 2, 32}}}},
      {"GetPhonesAssignment", [](auto& d) { return d.GetPhonesAssignment(); }, {{has, {D, 2}}, {86, {D}}}, 3},
      {"SetInputSolo",
       [](auto& d) {
         // The last argument links the pair, and the same value is then sent for the partner
         // input. An even input pairs with the next one, here 2 with 3, and an odd input with the
         // one before it, as 5 with 4 in the next row.
         d.SetInputSolo(2, 1, 1, true);
         return None();
       },
       {{93, {D, 1, 2, 1}}, {93, {D, 1, 3, 1}}}},
      {"SetInputMute",
       [](auto& d) {
         d.SetInputMute(5, 3, 0, true);
         return None();
       },
       {{94, {D, 3, 5, 0}}, {94, {D, 3, 4, 0}}}},
      {"SetInputBoost",
       [](auto& d) {
         d.SetInputBoost(0, 1, false);
         return None();
       },
       {{95, {D, 0, 1}}}},
      {"SetInputLevelSwitch",
       [](auto& d) {
         d.SetInputLevelSwitch(1, 1, true);
         return None();
       },
       {{96, {D, 1, 1}}, {96, {D, 0, 1}}}},
      {"SetInputPhaseInvert",
       [](auto& d) {
         d.SetInputPhaseInvert(3, 1);
         return None();
       },
       {{102, {D, 3, 1}}, kPrepare, kApply}},
      {"SetTrim",
       [](auto& d) {
         // On model 7 input 0 has a range of 24, so the knob position 160 gives (160 - 64) x 24 /
         // 191 = 12.06 and 12 is sent.
         d.SetTrim(0, 160);
         return None();
       },
       {{101, {D, 0, 12}}, kPrepare, kApply}},
      {"SetIncludeComputerOutput",
       [](auto& d) {
         // This setter applies without preparing first, unlike the others that commit.
         d.SetIncludeComputerOutput(1);
         return None();
       },
       {{106, {D, 1}}, kApply}},
      {"SetInputFader",
       [](auto& d) {
         d.SetInputFader(4, 0, 0x4000, true);
         return None();
       },
       {{97, {D, 0, 4, 0x4000}}, {97, {D, 0, 5, 0x4000}}}},
      {"SetInputPan",
       [](auto& d) {
         // The pan goes out shifted by 64, and the partner gets the mirrored value: -20 becomes 64
         // - 20 = 44 on input 6 and 64 + 20 = 84 on input 7.
         d.SetInputPan(6, 2, -20, true);
         return None();
       },
       {{98, {D, 2, 6, 44}}, {98, {D, 2, 7, 84}}}},
      {"SetBusMute",
       [](auto& d) {
         d.SetBusMute(1, 1);
         return None();
       },
       {{103, {D, 1, 1}}}},
      {"SetBusLevel",
       [](auto& d) {
         d.SetBusLevel(2, 0x8000);
         return None();
       },
       {{104, {D, 2, 0x8000}}}},
      {"GetTalkback", [](auto& d) { return d.GetTalkback(); }, {{162, {D}}}, 1},
      {"GetListenback", [](auto& d) { return d.GetListenback(); }, {{163, {D}}}},
      {"GetTalkbackLink", [](auto& d) { return d.GetTalkbackLink(); }, {{164, {D}}}},
      {"SetTalkbackDim",
       [](auto& d) {
         d.SetTalkbackDim(64);
         return None();
       },
       {{148, {D, 64}}, kPrepare, kApply}},
      {"SetListenbackDim",
       [](auto& d) {
         d.SetListenbackDim(1);
         return None();
       },
       {{149, {D, 1}}, kPrepare, kApply}},
      {"GetTalkbackDim", [](auto& d) { return d.GetTalkbackDim(); }, {{158, {D}}}, 64},
      {"GetListenbackDim", [](auto& d) { return d.GetListenbackDim(); }, {{159, {D}}}},
      {"SetTalkbackMicInput",
       [](auto& d) {
         d.SetTalkbackMicInput(kNoMicInput);
         return None();
       },
       {{146, {D, kNoMicInput}}, kPrepare, kApply}},
      {"SetListenbackMicInput",
       [](auto& d) {
         d.SetListenbackMicInput(9);
         return None();
       },
       {{147, {D, 9}}, kPrepare, kApply}},
      {"GetTalkbackMicInput", [](auto& d) { return d.GetTalkbackMicInput(); }, {{156, {D}}}},
      {"GetListenbackMicInput", [](auto& d) { return d.GetListenbackMicInput(); }, {{157, {D}}}, kNoMicInput},
      {"SetTalkback",
       [](auto& d) {
         d.SetTalkback(true);
         return None();
       },
       {{152, {D, 1}}}},
      {"SetListenback",
       [](auto& d) {
         d.SetListenback(false);
         return None();
       },
       {{153, {D, 0}}}},
      {"SetTalkbackLink",
       [](auto& d) {
         d.SetTalkbackLink(true);
         return None();
       },
       {{154, {D, 1}}}},
      {"RefreshDeviceInfo",
       [](auto& d) { return d.RefreshDeviceInfo(); },
       {{has, {D, 2}}, {86, {D}}, {50, {D}}, {51, {D}}, {36, {}}},
       48000},
      {"SetPhonesAssignment",
       [](auto& d) {
         // The value has to differ from the cached one, or nothing would be sent. The refresh in
         // the row before has just cached the driver's 3, so 4 goes out.
         d.SetPhonesAssignment(4);
         return None();
       },
       {{has, {D, 2}}, {87, {D, 4}}}},
  };
  RunCalls(*device, *interfaces_, calls);
}

TEST_F(Wrappers, OfflineMethodsSendNothingAndAnswerTheirDefaults) {
  auto device = DeviceOfModel(4);  // a model on which the pad would be sent
  SetDriverFlags(kFlagDeviceOffline);
  char text[32];
  // The text and the record are filled beforehand so that the checks after the table can show that
  // the offline getters left them alone.
  std::strcpy(text, "kept");
  DestinationRecord record{42, "kept"};
  // An empty list means that the method returned before it reached the driver. The two counts and
  // the phones assignment answer 1 while offline, and the other skipped getters answer 0.
  const std::vector<Call> calls = {
      {"CommitMixer",
       [](auto& d) {
         d.CommitMixer();
         return None();
       },
       {}},
      {"HasDeviceFeature", [](auto& d) { return d.HasDeviceFeature(1); }, {}, 0},
      {"LoadDevicePreset",
       [](auto& d) {
         d.LoadDevicePreset(1);
         return None();
       },
       {}},
      {"GetDevicePresetName", [&](auto& d) { return d.GetDevicePresetName(0, text); }, {}, 0},
      {"SaveDevicePreset",
       [](auto& d) {
         d.SaveDevicePreset(0, "x");
         return None();
       },
       {}},
      {"GetMixDestinationCount", [](auto& d) { return d.GetMixDestinationCount(); }, {}, 1},
      {"GetMixInputCount", [](auto& d) { return d.GetMixInputCount(); }, {}, 1},
      {"GetMixDestinationName", [&](auto& d) { return d.GetMixDestinationName(0, &record); }, {}, 0},
      {"GetPhonesAssignment", [](auto& d) { return d.GetPhonesAssignment(); }, {}, 1},
      {"SetPhonesAssignment",
       [](auto& d) {
         d.SetPhonesAssignment(5);
         return None();
       },
       {}},
      {"SetInputSolo",
       [](auto& d) {
         d.SetInputSolo(0, 0, 1, true);
         return None();
       },
       {}},
      {"SetInputMute",
       [](auto& d) {
         d.SetInputMute(0, 0, 1, true);
         return None();
       },
       {}},
      {"SetInputBoost",
       [](auto& d) {
         d.SetInputBoost(0, 1, true);
         return None();
       },
       {}},
      {"SetInputLevelSwitch",
       [](auto& d) {
         d.SetInputLevelSwitch(0, 1, true);
         return None();
       },
       {}},
      {"SetInputPad",
       [](auto& d) {
         d.SetInputPad(0, 1);
         return None();
       },
       {}},
      {"SetInputPhaseInvert",
       [](auto& d) {
         d.SetInputPhaseInvert(0, 1);
         return None();
       },
       {}},
      {"SetTrim",
       [](auto& d) {
         d.SetTrim(0, 200);
         return None();
       },
       {}},
      {"SetIncludeComputerOutput",
       [](auto& d) {
         d.SetIncludeComputerOutput(1);
         return None();
       },
       {}},
      {"SetInputFader",
       [](auto& d) {
         d.SetInputFader(0, 0, 100, true);
         return None();
       },
       {}},
      {"SetInputPan",
       [](auto& d) {
         d.SetInputPan(0, 0, 10, true);
         return None();
       },
       {}},
      {"SetBusMute",
       [](auto& d) {
         d.SetBusMute(0, 1);
         return None();
       },
       {}},
      {"SetBusLevel",
       [](auto& d) {
         d.SetBusLevel(0, 100);
         return None();
       },
       {}},
      // Talkback and the refresh still reach the driver; their commits do not.
      {"GetTalkback", [](auto& d) { return d.GetTalkback(); }, {{162, {D}}}},
      {"SetTalkbackDim",
       [](auto& d) {
         d.SetTalkbackDim(5);
         return None();
       },
       {{148, {D, 5}}}},
      {"SetListenbackMicInput",
       [](auto& d) {
         d.SetListenbackMicInput(2);
         return None();
       },
       {{147, {D, 2}}}},
      {"SetTalkback",
       [](auto& d) {
         d.SetTalkback(false);
         return None();
       },
       {{152, {D, 0}}}},
      {"RefreshDeviceInfo", [](auto& d) { return d.RefreshDeviceInfo(); }, {{50, {D}}, {51, {D}}, {36, {}}}},
  };
  RunCalls(*device, *interfaces_, calls);
  EXPECT_STREQ(text, "kept");
  EXPECT_EQ(record.number, 42);
  EXPECT_STREQ(record.name, "kept");
  // The refresh skips the phones query while offline and caches what GetPhonesAssignment answers
  // then, which is 1. It still asks for the sample rate itself, and returns the 0 that the fake
  // gives, not a default rate.
  EXPECT_EQ(device->PhonesAssignment(), 1) << "the refresh took the offline answer";

  char name[32];
  std::strcpy(name, "kept");
  interfaces_->Forget();
  // The channel name is the exception among the offline getters: it empties the caller's buffer
  // instead of leaving the old text in it.
  device->GetChannelName(0, name, sizeof name, kChannelNameDriver);
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(interfaces_->Commands().empty());
}

TEST_F(Wrappers, TrimScalesTheKnobByModelAndInput) {
  struct Case {
    uint32_t model;
    int32_t input;
    int32_t position;
    uint32_t opcode;
    uint32_t decibels;
  };
  const uint32_t kInput = Op(ApiOpcode::SetInputTrim), kPreamp = Op(ApiOpcode::SetPreampTrim);
  // The position is clamped to 64 to 255, scaled to the input's range and rounded to the nearest
  // whole number. On model 4 input 0, 96 x 53 / 191 = 26.6 gives 27. On model 2 input 5, 96 x 1 /
  // 191 = 0.503 gives 1. Model 4 uses the preamp opcode in all its rows, even for input 4, whose
  // range is only 1.
  const Case cases[] = {
      {7, 0, 64, kInput, 0},   {7, 0, 255, kInput, 24},  {7, 1, 160, kInput, 12},  // 24 x 96 / 191 = 12.06
      {7, 0, 10, kInput, 0},   {7, 0, 300, kInput, 24},                            // clamped first
      {7, 2, 255, kInput, 18}, {7, 7, 160, kInput, 9},   {7, 8, 255, kInput, 12},  {7, 9, 64, kInput, 0},
      {7, 10, 255, kInput, 1}, {4, 2, 255, kPreamp, 53}, {4, 0, 160, kPreamp, 27}, {4, 3, 64, kPreamp, 0},
      {4, 4, 255, kPreamp, 1}, {2, 0, 64, kInput, 0},    {2, 0, 255, kInput, 1},   {2, 5, 160, kInput, 1},
      {8, 1, 100, kInput, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " input " << c.input << " position " << c.position);
    EXPECT_EQ(TrimDecibels(c.model, c.input, c.position), c.decibels);
  }
  // The second pass sends the same rows through SetTrim for these three models. The model 8 row is
  // covered by the calculation above only.
  for (uint32_t model : {7u, 4u, 2u}) {
    interfaces_->Clear();
    auto device = DeviceOfModel(model);
    for (const Case& c : cases) {
      if (c.model != model) continue;
      interfaces_->Forget();
      // The decibel value and not the knob position goes to the driver, and the commit pair
      // follows even when the value is 0.
      device->SetTrim(c.input, c.position);
      EXPECT_EQ(interfaces_->Commands(),
                (std::vector<Sent>{{c.opcode, {D, uint32_t(c.input), c.decibels}}, kPrepare, kApply}))
          << "model " << model << " input " << c.input << " position " << c.position;
    }
  }
}

TEST_F(Wrappers, BusCountFollowsTheCachedRateAndModel) {
  struct Case {
    uint32_t model;
    uint32_t rate;
    int32_t buses;
  };
  // Model 7 keeps four buses up to and including 96000 and drops to two at 96001. Model 4 still
  // has four at 192000, while models 2 and 8 have two at the high rates tried here.
  for (Case c : {Case{7, 44100, 4}, Case{7, 96000, 4}, Case{7, 96001, 2}, Case{2, 192000, 2}, Case{4, 192000, 4},
                 Case{8, 176400, 2}}) {
    interfaces_->Clear();
    // The rate is read while the device is being set up, so its answer has to be there before
    // DeviceOfModel runs.
    interfaces_->SetAnswer(Op(ApiOpcode::GetSampleRate), c.rate);
    auto device = DeviceOfModel(c.model);
    // If BusCount asked the driver again it would get 44100, and the model 7 row at 96001 would
    // come out as 4 instead of 2.
    interfaces_->SetAnswer(Op(ApiOpcode::GetSampleRate), 44100);  // not asked again
    EXPECT_EQ(device->BusCount(), c.buses) << "model " << c.model << " rate " << c.rate;
    // There is no Forget before this check, so it relies on DeviceOfModel handing over the device
    // with an empty command list.
    EXPECT_TRUE(interfaces_->Commands().empty());
  }
}

TEST_F(Wrappers, ChannelNamesInTheThreeStyles) {
  struct Case {
    uint32_t model;
    int32_t input;
    const char16_t* driverName;
    const char* driverStyle;
    const char* longStyle;
    const char* shortStyle;
  };
  // The driver style appends a number to the driver's text, and the other two replace a known
  // prefix and keep that number. A name with no known prefix gives an empty text in both. The
  // number comes from the model and input and not from the driver's text: "ADAT 3" on model 4
  // input 13 becomes "ADAT 3 2" and "ADAT 2".
  const Case cases[] = {
      {7, 8, u"Mic In", "Mic In 1", "Mic 1", "Mic1"},
      {7, 0, u"Analog 1", "Analog 1 1", "Anlg 1", "Anl1"},
      {2, 3, u"Ana", "Ana 4", "Anlg 4", "Anl4"},
      {7, 5, u"Line In", "Line In 5", "", ""},
      {7, 4, u"analog", "analog 4", "", ""},  // the prefixes are case-sensitive
      {6, 11, u"TOSLINK R", "TOSLINK R 2", "TOS 2", "TOS2"},
      {7, 9, u"SPDIF R", "SPDIF R 2", "SPDF 2", "SPD2"},
      {2, 10, u"SPDIF L", "SPDIF L 1", "SPDF 1", "SPD1"},
      {2, 12, u"ADAT 2", "ADAT 2 1", "ADAT 1", "ADT1"},
      {4, 13, u"ADAT 3", "ADAT 3 2", "ADAT 2", "ADT2"},
      {8, 8, u"ADAT 1", "ADAT 1 1", "ADAT 1", "ADT1"},
      {6, 12, u"ADAT 4", "ADAT 4 3", "ADAT 3", "ADT3"},
      {8, 9, u"AES R", "AES R 2", "AES 2", "AES2"},
  };
  for (uint32_t model : {2u, 4u, 6u, 7u, 8u}) {
    FakeInterfaces::Interface interface;
    // Twenty empty names make room for the highest input in the table, 13, so the rows can be
    // stored by index. They have to be filled in before the interface is handed to DeviceOfModel.
    interface.inputNames.assign(20, u"");
    for (const Case& c : cases)
      if (c.model == model) interface.inputNames[size_t(c.input)] = c.driverName;
    interfaces_->Clear();
    auto device = DeviceOfModel(model, interface);
    for (const Case& c : cases) {
      if (c.model != model) continue;
      // The array order is the style number: 0 is the driver's style, 1 the long one and 2 the
      // short one.
      const char* expected[] = {c.driverStyle, c.longStyle, c.shortStyle};
      for (int32_t style = 0; style < 3; ++style) {
        char text[64];
        // Where an empty text is expected, the filler shows whether the method really wrote the
        // terminator.
        std::memset(text, 'x', sizeof text);
        device->GetChannelName(c.input, text, sizeof text, style);
        EXPECT_STREQ(text, expected[style]) << "model " << model << " input " << c.input << " style " << style;
      }
    }
  }
}

TEST_F(Wrappers, ChannelNameOfAnUnnamedInputIsEmptyAndALongOneIsCutToTheBuffer) {
  FakeInterfaces::Interface interface;
  interface.inputNames = {u"Analog 1"};
  auto device = DeviceOfModel(7, interface);
  // Eight bytes hold seven characters and the terminator, so "Analog 1 1" is cut after the space.
  // The same buffer is then reused, so the second read has to clear the text left by the first.
  char text[8];
  device->GetChannelName(0, text, sizeof text, kChannelNameDriver);
  EXPECT_STREQ(text, "Analog ");
  device->GetChannelName(1, text, sizeof text, kChannelNameDriver);  // the driver answers 0
  EXPECT_STREQ(text, "");
}

// Outside a batch each read asks the driver. Inside one, the driver's name is kept per input and
// the three styles are built from it. An empty name counts as an answer too and is not asked for
// again.
TEST_F(Wrappers, ABatchAsksForEachInputNameOnceAndTheNextBatchAsksAgain) {
  FakeInterfaces::Interface interface;
  interface.inputNames = {u"Analog 1", u""};
  auto device = DeviceOfModel(7, interface);
  const FakeInterfaces::Sent name0{83, {D, 0, 32}}, name1{83, {D, 1, 32}};
  // Makes six reads, three styles for each of two inputs, which is why the case without a batch
  // expects six commands.
  auto readAll = [&] {
    char text[64];
    for (int32_t input : {0, 1})
      for (int32_t style = 0; style < 3; ++style) device->GetChannelName(input, text, sizeof text, style);
  };
  struct Case {
    const char* what;
    int batches;  // nested around the reads
    std::vector<FakeInterfaces::Sent> sent;
  };
  const Case cases[] = {
      {"no batch: every read asks", 0, {name0, name0, name0, name1, name1, name1}},
      {"a batch asks once per input, named or not", 1, {name0, name1}},
      {"nested batches as one", 2, {name0, name1}},
  };
  for (const Case& c : cases) {
    interfaces_->Forget();
    {
      // Optionals let each case choose how many batches are open. They are destroyed in reverse
      // order, so the inner batch ends before the outer one, as nested scopes would.
      std::optional<FWCoreDevice::NameBatch> outer, inner;
      if (c.batches > 0) outer.emplace(*device);
      if (c.batches > 1) inner.emplace(*device);
      readAll();
    }
    // Compared after the batches have closed, so the list would also show a command sent when one
    // ends.
    EXPECT_EQ(interfaces_->Commands(), c.sent) << c.what;
  }
  // A name read in an earlier batch is asked for again, and the styles
  // served from the batch are those a read outside one gives.
  char outside[3][64], inside[3][64];
  for (int32_t style = 0; style < 3; ++style) device->GetChannelName(0, outside[style], sizeof outside[style], style);
  interfaces_->Forget();
  {
    FWCoreDevice::NameBatch batch(*device);
    for (int32_t style = 0; style < 3; ++style) device->GetChannelName(0, inside[style], sizeof inside[style], style);
  }
  // The name was read in earlier batches and just now outside one, yet this batch asks once more
  // and then serves all three styles from that answer. A kept name therefore does not outlive its
  // batch.
  EXPECT_EQ(interfaces_->Commands(), (std::vector<Sent>{name0}));
  for (int32_t style = 0; style < 3; ++style) EXPECT_STREQ(inside[style], outside[style]) << style;
}

TEST_F(Wrappers, ABatchAsksForThePhonesDestinationOnceUntilItIsSet) {
  auto device = DeviceOfModel(7);
  const uint32_t has = Op(ApiOpcode::HasDeviceFeature), get = Op(ApiOpcode::GetPhonesAssignment);
  // A phones read costs two commands, the feature query and then the assignment itself. A batch
  // saves both of them on the second read.
  const Sent read[] = {{has, {D, 2}}, {get, {D}}};
  interfaces_->SetAnswer(get, 3);
  interfaces_->Forget();
  {
    FWCoreDevice::NameBatch batch(*device);
    EXPECT_EQ(device->GetPhonesAssignment(), 3);
    EXPECT_EQ(device->GetPhonesAssignment(), 3);
    EXPECT_EQ(interfaces_->Commands(), (std::vector<Sent>{read[0], read[1]})) << "one read in a batch";
    // Set by this program, it is the driver's answer again that counts.
    device->SetPhonesAssignment(4);
    // The new answer stands for the driver's state after the set. Forgetting afterwards drops the
    // set's own commands, so the next check sees only the fresh read that the set made necessary.
    interfaces_->SetAnswer(get, 4);
    interfaces_->Forget();
    EXPECT_EQ(device->GetPhonesAssignment(), 4);
    EXPECT_EQ(interfaces_->Commands(), (std::vector<Sent>{read[0], read[1]})) << "read again after a set";
  }
  // Changed by another program between batches: the next batch asks.
  interfaces_->SetAnswer(get, 5);
  interfaces_->Forget();
  {
    FWCoreDevice::NameBatch batch(*device);
    EXPECT_EQ(device->GetPhonesAssignment(), 5);
  }
  EXPECT_EQ(device->GetPhonesAssignment(), 5);
  // The first pair belongs to the batch and the second to the read after it, so the batch's value
  // is not used once it has ended.
  EXPECT_EQ(interfaces_->Commands(), (std::vector<Sent>{read[0], read[1], read[0], read[1]})) << "outside: every read";
}

TEST_F(Wrappers, CommitsAreDeferredButTheComputerOutputIsAppliedAlone) {
  FakeInterfaces::Interface interface;
  auto device = DeviceOfModel(4, interface);
  // While commits are deferred, setters still send their own commands but leave out the prepare
  // and apply pair, and even an explicit CommitMixer sends nothing. The computer output keeps its
  // apply, so one apply is expected at the end of the list.
  device->SetDeferCommits(true);
  interfaces_->Forget();
  device->SetTrim(1, 255);
  device->SetInputPad(0, 1);
  device->SetTalkbackDim(10);
  device->CommitMixer();
  device->SetIncludeComputerOutput(0);
  EXPECT_EQ(interfaces_->Commands(),
            (std::vector<Sent>{{100, {D, 1, 53}}, {99, {D, 0, 1}}, {148, {D, 10}}, {106, {D, 0}}, kApply}));
  device->SetDeferCommits(false);
  interfaces_->Fail(Op(ApiOpcode::PrepareMixerChanges), 9);
  interfaces_->Forget();
  EXPECT_THROW(device->CommitMixer(), CnslException);
  // A failed prepare ends the commit, and the apply is not sent.
  EXPECT_EQ(interfaces_->Opcodes(), (std::vector<uint32_t>{Op(ApiOpcode::PrepareMixerChanges)}));
}

TEST_F(Wrappers, PadOnlyOnModel4InputsBelow4AndPhaseOnlyOnModel7) {
  struct Case {
    uint32_t model;
    int32_t input;
    bool padSent;
    bool phaseSent;
  };
  // Input 3 is the last one with a pad on model 4, and input 4 is the first without. Model 2 takes
  // neither command.
  for (Case c : {Case{4, 0, true, false}, Case{4, 3, true, false}, Case{4, 4, false, false}, Case{7, 0, false, true},
                 Case{2, 1, false, false}}) {
    interfaces_->Clear();
    auto device = DeviceOfModel(c.model);
    device->SetInputPad(c.input, 1);
    // The expected list stays empty unless the command applies: a setter that has nothing to send
    // must not send a commit either.
    std::vector<Sent> pad;
    if (c.padSent) pad = {{99, {D, uint32_t(c.input), 1}}, kPrepare, kApply};
    EXPECT_EQ(interfaces_->Commands(), pad) << "pad, model " << c.model << " input " << c.input;
    interfaces_->Forget();
    device->SetInputPhaseInvert(c.input, 1);
    std::vector<Sent> phase;
    if (c.phaseSent) phase = {{102, {D, uint32_t(c.input), 1}}, kPrepare, kApply};
    EXPECT_EQ(interfaces_->Commands(), phase) << "phase, model " << c.model << " input " << c.input;
  }
}

// SetPhonesAssignment compares the new value with the cached one, asks whether the device has the
// feature, sends the value and caches it last. That order keeps the cache from claiming a value
// that the driver refused.
TEST_F(Wrappers, PhonesAssignmentIsCachedOnlyOnceTheDriverHasIt) {
  auto device = DeviceOfModel(7);
  const uint32_t has = Op(ApiOpcode::HasDeviceFeature), set = Op(ApiOpcode::SetPhonesAssignment);
  ASSERT_EQ(device->PhonesAssignment(), 0);

  // The value equals the cached 0, so even the feature query is skipped.
  device->SetPhonesAssignment(0);
  EXPECT_TRUE(interfaces_->Commands().empty()) << "the cached value";

  interfaces_->Fail(set, 11);
  EXPECT_THROW(device->SetPhonesAssignment(2), CnslException);
  // Had the failed 2 been cached, the retry below would look like no change and would not reach
  // the driver.
  EXPECT_EQ(device->PhonesAssignment(), 0);
  // A failure code of 0 lifts the failure armed above.
  interfaces_->Fail(set, 0);
  interfaces_->Forget();
  device->SetPhonesAssignment(2);  // the retry reaches the driver
  EXPECT_EQ(interfaces_->Commands(), (std::vector<Sent>{{has, {D, 2}}, {set, {D, 2}}}));
  EXPECT_EQ(device->PhonesAssignment(), 2);

  // Without the feature the value is only recorded.
  FakeInterfaces::Interface noPhones;
  // Phones are feature 2, as the query in the expected commands shows, so this device answers no.
  noPhones.features = {1};
  interfaces_->Clear();
  auto plain = DeviceOfModel(2, noPhones);
  plain->SetPhonesAssignment(3);
  EXPECT_EQ(interfaces_->Commands(), (std::vector<Sent>{{has, {D, 2}}}));
  EXPECT_EQ(plain->PhonesAssignment(), 3);
  // The cache holds 3, but the getter does not use it as a substitute: without the feature it
  // answers 0.
  EXPECT_EQ(plain->GetPhonesAssignment(), 0);
}

// The flag is raised after the command has gone through, so a switch that the driver refused
// leaves no trace in the flags. Turning the link off raises it just as turning a switch on does.
TEST_F(Wrappers, TalkbackSwitchesFlagTheModelOnlyAfterASuccessfulSend) {
  auto device = DeviceOfModel(7);
  const std::function<void(FWCoreDevice&)> switches[] = {
      [](FWCoreDevice& d) { d.SetTalkback(true); },
      [](FWCoreDevice& d) { d.SetListenback(true); },
      [](FWCoreDevice& d) { d.SetTalkbackLink(false); },
  };
  const uint32_t opcodes[] = {152, 153, 154};
  for (int i = 0; i < 3; ++i) {
    ClearDriverFlags(-1);
    switches[i](*device);
    EXPECT_EQ(ReadDriverFlags(), kFlagTalkbackSwitched) << opcodes[i];
    ClearDriverFlags(-1);
    // Armed only after the successful call, so that each switch is tried both ways. The flags are
    // cleared in between, or the bit from the first call would still be set.
    interfaces_->Fail(opcodes[i], 2);
    EXPECT_THROW(switches[i](*device), CnslException) << opcodes[i];
    EXPECT_EQ(ReadDriverFlags(), 0) << opcodes[i];
  }
}

TEST_F(Wrappers, PresetNamesKeep31CharactersBothWays) {
  const std::u16string long40 = u"0123456789abcdefghijklmnopqrstuvwxyzABCD";
  FakeInterfaces::Interface interface;
  interface.presets = {u"Tracking", long40};
  auto device = DeviceOfModel(7, interface);

  // Thirty-two bytes are what a 31-character name and its terminator need. The 40-character preset
  // is therefore cut after the "u", which is ten digits and 21 letters.
  char name[32];
  EXPECT_EQ(device->GetDevicePresetName(0, name), 1u);
  EXPECT_STREQ(name, "Tracking");
  // The result is the driver's number for the preset, one more than the index asked for. An index
  // past the last preset gives 0 and an empty name, so 0 can serve as "no such preset".
  EXPECT_EQ(device->GetDevicePresetName(1, name), 2u);
  EXPECT_STREQ(name, "0123456789abcdefghijklmnopqrstu");
  EXPECT_EQ(device->GetDevicePresetName(2, name), 0u);
  EXPECT_STREQ(name, "");

  // A name of 31 characters reaches the driver whole and terminated.
  device->SaveDevicePreset(3, "0123456789abcdefghijklmnopqrstu");
  EXPECT_EQ(interfaces_->SavedPresetName(), u"0123456789abcdefghijklmnopqrstu");
  // A name of 36 characters is cut to its first 31 before it goes out, the same limit as for
  // reading.
  device->SaveDevicePreset(3, "0123456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(interfaces_->SavedPresetName(), u"0123456789abcdefghijklmnopqrstu");
}

TEST_F(Wrappers, DestinationNamesCarryTheDriversNumber) {
  FakeInterfaces::Interface interface;
  interface.destinations = {u"Main Outs", u"Phones"};
  auto device = DeviceOfModel(7, interface);
  DestinationRecord record{};
  ASSERT_TRUE(device->GetMixDestinationName(1, &record));
  // The index counts from 0 but the stored number from 1, so index 1 carries 2. An index past the
  // last destination returns false.
  EXPECT_EQ(record.number, 2);
  EXPECT_STREQ(record.name, "Phones");
  EXPECT_FALSE(device->GetMixDestinationName(2, &record));
}

TEST_F(Wrappers, ADriverErrorNamesTheMethodsSourceAndStopsATwoCommandMethod) {
  auto device = DeviceOfModel(7);
  interfaces_->Fail(Op(ApiOpcode::SetInputFader), 11, "mixer.c");
  try {
    // The fader is linked, so input 1 would be next. The exception from the first command leaves
    // the method before that, and the list below holds a single opcode.
    device->SetInputFader(0, 0, 0x8000, true);
    FAIL() << "no exception";
  } catch (const CnslException& e) {
    EXPECT_EQ(e.Code(), 11);
    // The driver's own file and the method's source file are kept apart in the exception, so a
    // report can name both sides of the failure.
    EXPECT_EQ(e.DriverFile(), "mixer.c");
    EXPECT_STREQ(e.file, "CoreWrappers.cpp");
    EXPECT_GT(e.line, 0);
  }
  EXPECT_EQ(interfaces_->Opcodes(), (std::vector<uint32_t>{Op(ApiOpcode::SetInputFader)})) << "no partner";
}

}  // namespace
