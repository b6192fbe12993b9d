// Channel strips over a mixer model on the fake mixer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CFString.h"
#include "ChannelStrip.h"
#include "strip_fixture.h"

namespace {

using striptest::kCommit;
using striptest::Log;
using striptest::Then;

// Panel corners in the window. Clicks on the first strip's lower panel are counted from kBottomAt,
// so they follow if it moves.
constexpr PackedPoint kTopAt{10, 5};
constexpr PackedPoint kBottomAt{10, 79};

// Builds strips on the fixture's root window, host, model and fake mixer. The tests drive the
// mouse or call the panels directly, then compare the calls the fake mixer logged with the ones
// expected.
class ChannelStripTest : public striptest::ConsoleTest {
 protected:
  // A strip laid out, showing the input and registered with the model.
  std::unique_ptr<ChannelStrip> MakeStrip(int32_t input, PackedPoint top = kTopAt, PackedPoint bottom = kBottomAt) {
    auto strip = std::make_unique<ChannelStrip>(&root, nullptr, model.get());
    strip->Top().Setup(nullptr, top);
    strip->Bottom().Setup(nullptr, bottom);
    // The pan entry needs the host: its box becomes a child of the host's window, and keys reach
    // the panel through the host's key target.
    strip->Top().SetHost(&host);
    strip->Bottom().SetHost(&host);
    strip->Top().SetInput(input);
    strip->Bottom().SetInput(input);
    // From here on the model's echoes and state updates reach the strip. The model gets a plain
    // pointer; the caller owns the strip.
    model->SetChannelClient(input, strip.get());
    return strip;
  }
  // The window point of a place of the lower panel.
  static PackedPoint Bottom(int x, int y) {
    return kBottomAt + PackedPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  }
  // A missing string reads as "(none)", so a test can expect its absence without following a null
  // pointer.
  static std::string Text(const CFString* s) { return s ? s->Text() : "(none)"; }
  void Keys(ChannelStripBottom& b, const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) {
      // Checked before each key, because a key can close the entry and give up the key target. A
      // failed ASSERT leaves this helper but not the test that called it.
      ASSERT_EQ(host.keyTarget, &b) << "key " << k << " would not reach the strip";
      b.OnKey(k);
    }
  }
};

// Each row names a device model, an input and whether the device is offline, with the background,
// visible controls and upper trim limit expected. The letters are collected in the order i, b, p,
// f, t, so the rows must list them in that order too.
TEST_F(ChannelStripTest, InputSectionFollowsModelInputAndOffline) {
  const struct {
    uint32_t model;
    int32_t input;
    bool offline;
    int32_t background;
    const char* shown;  // i input level, b boost, p pad, f phase, t trim
    int32_t trimDb;
  } rows[] = {
      {2, 0, false, 10035, "ib", 1},  {2, 7, false, 10035, "ib", 1},  {2, 8, false, 10036, "", 1},
      {4, 0, false, 10094, "pt", 53}, {4, 3, false, 10094, "pt", 53}, {4, 4, false, 10096, "ib", 1},
      {4, 5, false, 10097, "ib", 1},  {4, 7, false, 10097, "ib", 1},  {4, 8, false, 10036, "", 1},
      {7, 0, false, 10094, "ft", 24}, {7, 1, false, 10094, "ft", 24}, {7, 2, false, 10094, "ft", 18},
      {7, 7, false, 10094, "ft", 18}, {7, 8, false, 10094, "ft", 12}, {7, 9, false, 10094, "ft", 12},
      {7, 10, false, 10094, "ft", 1}, {6, 0, false, 10036, "", 1},    {8, 3, false, 10036, "", 1},
      {4, 0, true, 10036, "", 53},    {7, 5, true, 10036, "", 18},    {2, 1, true, 10036, "", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("model " + std::to_string(r.model) + " input " + std::to_string(r.input) +
                 (r.offline ? " offline" : ""));
    MakeModel(r.model);
    // Set before the strip is built and cleared at the end of the row, or the next row would run
    // offline as well. Offline hides all five controls, yet the trim limit still follows the model
    // and input: model 4, input 0 keeps 53.
    if (r.offline) SetDriverFlags(kFlagDeviceOffline);
    ChannelStrip strip(&root, nullptr, model.get());
    ChannelStripTop& top = strip.Top();
    top.Setup(nullptr, kTopAt);
    top.SetInput(r.input);
    EXPECT_EQ(top.Background(), r.background);
    std::string shown;
    if (top.InputLevel().IsVisible()) shown += 'i';
    if (top.Boost().IsVisible()) shown += 'b';
    if (top.Pad().IsVisible()) shown += 'p';
    if (top.Phase().IsVisible()) shown += 'f';
    if (top.Trim().IsVisible()) shown += 't';
    EXPECT_EQ(shown, r.shown);
    EXPECT_EQ(top.Trim().DbHigh(), r.trimDb);
    // The background must be drawn first, or it would cover what was drawn before it.
    EXPECT_EQ(wtest::Drawn(top).front(), "image " + std::to_string(r.background) + " at 0,0");
    ClearDriverFlags(kFlagDeviceOffline);
  }
}

TEST_F(ChannelStripTest, NamesAndHelpOfThePanels) {
  MakeModel(4);
  auto strip = MakeStrip(2);
  ChannelStripTop& top = strip->Top();
  ChannelStripBottom& bottom = strip->Bottom();
  // The model hands back both names through these pointers, and the test releases them at the end.
  CFString* name = nullptr;
  model->InputName(2, name);
  CFString* longName = nullptr;
  model->InputLongName(2, longName);
  EXPECT_EQ(Text(top.Label()), Text(longName));
  // Text 1 is the input's short name on each of these controls, while the panel's label uses the
  // long one.
  for (FlyOverClient* c : std::vector<FlyOverClient*>{&top, &top.Trim(), &top.Pad(), &top.Boost(), &bottom,
                                                      &bottom.Fader(), &bottom.Fader().Meter(), &bottom.Solo(),
                                                      &bottom.Mute(), &bottom.Pan(), &bottom.StepUp()})
    EXPECT_EQ(Text(c->FlyOverText(1)), Text(name));
  // The number picks the kind of text: 2 is the control's own help, 4 the Shift hint and 16 the
  // Ctrl hint.
  EXPECT_EQ(Text(top.Pad().FlyOverText(2)), "20 dB Pad");
  EXPECT_EQ(Text(top.Pad().FlyOverText(4)), "With Shift: apply to analog inputs 1-4");
  EXPECT_EQ(Text(top.Boost().FlyOverText(4)), "With Shift: apply to analog  inputs 5-8");
  EXPECT_EQ(Text(top.Phase().FlyOverText(2)), "(none)") << "phase belongs to model 7";
  EXPECT_EQ(Text(bottom.Fader().FlyOverText(2)), "Fader: set input vol to bus");
  EXPECT_EQ(Text(bottom.Pan().FlyOverText(16)), "With Ctrl: apply to stereo pair");
  // Searching with rfind from position 0 can match only at the start, so the last item drawn must
  // begin with the long name; what follows it is not compared.
  EXPECT_EQ(wtest::Drawn(top).back().rfind("text '" + Text(longName) + "'", 0), 0u);
  CFString::Release(name);
  CFString::Release(longName);
}

// With no device left, setting an input must throw. The strip is built while a device is still
// there, since building a top panel without one throws too, as the last check shows. File, line
// and code of the error are compared exactly.
TEST_F(ChannelStripTest, NoInterfaceFailsAsTheCoreLayerDoes) {
  MakeModel(2);
  ChannelStrip strip(&root, nullptr, model.get());
  fake->SetDevices({});
  // Emptying the fake's list is not enough: the changed flag is raised and the model updated, and
  // the ASSERT confirms that it now counts no devices.
  SetDriverFlags(kFlagDeviceListChanged);
  model->UpdateDeviceList();
  ASSERT_EQ(model->DeviceCount(), 0u);
  try {
    strip.Top().SetInput(1);
    FAIL() << "no error";
  } catch (const CnslError& e) {
    EXPECT_STREQ(e.file, "I_FWCoreIO");
    EXPECT_EQ(e.line, 179);
    EXPECT_EQ(e.code, kCnslNoDevice);
  }
  EXPECT_THROW(ChannelStripTop(&root, nullptr, model.get()), CnslError);
}

// In the expected calls the first number is the bus, 1 as selected here, and the second the input,
// 3; boost has no bus and names just the input. Each comparison expects the calls of its own
// gesture, followed by the commit.
TEST_F(ChannelStripTest, GesturesBecomeModelCallsOnTheCurrentBus) {
  MakeModel(2);
  model->SelectBus(1);
  auto strip = MakeStrip(3);
  ChannelStripBottom& b = strip->Bottom();
  fake->ClearLog();

  mouse.Click(b.Solo().Position() + PackedPoint{2, 2});
  EXPECT_EQ(Changes(), Then({"SetInputSolo 1 3 1"}, kCommit));
  EXPECT_EQ(b.Solo().State(), kBtnOn);
  // Ctrl adds the stereo partner, and the strip that was clicked goes first: input 3, then input
  // 2.
  mouse.Click(b.Mute().Position() + PackedPoint{2, 2}, kModCtrl);
  EXPECT_EQ(Changes(), Then({"SetInputMute 1 3 1", "SetInputMute 1 2 1"}, kCommit));
  // The mixer gets the pan as 64 plus the shown value, so -20 is sent as 44.
  b.KnobTurned(-20, 0);
  EXPECT_EQ(Changes(), Then({"SetInputPan 1 3 44"}, kCommit));
  EXPECT_EQ(Text(b.PanText()), "-20") << "the model echoes the pan to the strip";
  // Shown by hand, so that the click does not depend on what the input section decided to show.
  strip->Top().Boost().SetVisible(true);
  mouse.Click(strip->Top().Boost().Position() + PackedPoint{2, 2});
  EXPECT_EQ(Changes(), Then({"SetInputBoost 3 1"}, kCommit));
}

TEST_F(ChannelStripTest, StepButtonsStopAtTheEndsOfTheScale) {
  MakeModel(2);
  auto strip = MakeStrip(0);
  ChannelStripBottom& b = strip->Bottom();
  // At either end a press still sends, but repeats the end value: up from 0x8000 gives 32768 and
  // down from 0 gives 0. A null command means the exact value is left open and must merely be
  // lower than 0x8000.
  const struct {
    uint32_t from;
    bool up;
    const char* sent;
  } rows[] = {
      {0x8000, true, "SetInputFader 0 0 32768"},
      {0, false, "SetInputFader 0 0 0"},
      {0x8000, false, nullptr},  // one step below unity, whatever the taper gives
  };
  for (const auto& r : rows) {
    strip->SetFader(r.from);
    fake->ClearLog();
    const TwoStateBtn& button = r.up ? static_cast<TwoStateBtn&>(b.StepUp()) : b.StepDown();
    mouse.Click(button.Position() + PackedPoint{1, 1});
    const Log sent = Changes();
    // One fader command and the two entries of the commit.
    ASSERT_EQ(sent.size(), 3u);
    if (r.sent) {
      EXPECT_EQ(sent[0], r.sent);
    } else {
      EXPECT_LT(std::stoul(sent[0].substr(sent[0].rfind(' ') + 1)), 0x8000u);
    }
    // The fader must show the very value that was sent, which is the text after the last space.
    EXPECT_EQ(static_cast<uint32_t>(b.Fader().Value()), std::stoul(sent[0].substr(sent[0].rfind(' ') + 1)));
  }
  // Lowest step down reaches silence.
  b.Fader().SetAvailable(true);
  strip->SetFader(1);
  b.TwoStateBtnPressed(&b.StepDown(), 0);
  EXPECT_EQ(b.Fader().Value(), 0);
  // An unavailable fader's buttons send nothing.
  b.Fader().SetAvailable(false);
  fake->ClearLog();
  b.TwoStateBtnPressed(&b.StepUp(), 0);
  EXPECT_TRUE(Changes().empty());
}

// Moving the talkback mic's fader sets that input on all four buses and commits, then sets it on
// the current bus and commits again. A strip that is not the mic sets the current bus alone.
TEST_F(ChannelStripTest, TalkbackMicFaderReachesEveryBusThenTheCurrentOne) {
  MakeModel(2);
  model->SelectBus(2);
  auto mic = MakeStrip(2);
  auto other = MakeStrip(5, {51, 5}, {51, 79});
  // Neither strip shows input 4095, so just the strip on input 2 gets a mark.
  fake->SetTalkbackInputs(2, 4095);
  model->ReadTalkbackInputs();
  ASSERT_TRUE(mic->IsTalkbackMic());
  EXPECT_FALSE(other->IsTalkbackMic());
  EXPECT_EQ(mic->Bottom().DrawnBackground(), 10086);
  // A marked strip remembers the background it was given but draws another: 10030 appears as 10088
  // while the mark is on and as itself once it is gone, as checked further down.
  mic->Bottom().SetBackground(10030);
  EXPECT_EQ(wtest::Drawn(mic->Bottom()).front(), "image 10088 at 0,0");
  fake->ClearLog();

  // 0x4000 is 16384. Bus 2 is current, so it appears twice: once among the four and once on its
  // own.
  mic->Bottom().SliderMoved(0x4000, 0);
  EXPECT_EQ(Changes(), Then(Then({"SetInputFader 0 2 16384", "SetInputFader 1 2 16384", "SetInputFader 2 2 16384",
                                  "SetInputFader 3 2 16384"},
                                 kCommit),
                            Then({"SetInputFader 2 2 16384"}, kCommit)));
  other->Bottom().SliderMoved(0x4000, 0);
  EXPECT_EQ(Changes(), Then({"SetInputFader 2 5 16384"}, kCommit));

  // The listenback mark, and both marks gone.
  fake->SetTalkbackInputs(4095, 5);
  model->ReadTalkbackInputs();
  EXPECT_FALSE(mic->IsTalkbackMic());
  EXPECT_EQ(mic->Bottom().DrawnBackground(), 10030);
  EXPECT_EQ(other->Bottom().DrawnBackground(), 10087);
  other->Bottom().SliderMoved(0x2000, kModCtrl);
  // Ctrl brings in the stereo partner. Two inputs on four buses with a commit make 8 + 2, and two
  // inputs on the current bus with a commit make 2 + 2, so 14 entries in all.
  EXPECT_EQ(Changes().size(), 2u * 4 + 2 + 2 * 1 + 2);
}

// Shift reaches all inputs, Ctrl the stereo pair, and no modifier the one input. Counting the
// commands shows that an input is not trimmed again for each strip that displays it. Model 4 uses
// its own trim command.
TEST_F(ChannelStripTest, ShiftTrimReachesEveryInputOnce) {
  const struct {
    uint32_t model;
    uint32_t driverInputs;
    int32_t modifiers;
    int trims;
    const char* command;
  } rows[] = {
      {7, 20, kModShift, 20, "SetInputTrim"},
      // The state block holds 20 inputs.
      {7, 30, kModShift, 20, "SetInputTrim"},
      {4, 8, kModShift, 8, "SetPreampTrim"},
      {7, 20, kModCtrl, 2, "SetInputTrim"},
      {7, 20, 0, 1, "SetInputTrim"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.model) + " with " + std::to_string(r.driverInputs) + " inputs, mods " +
                 std::to_string(r.modifiers));
    MakeModel(r.model, r.driverInputs);
    std::vector<std::unique_ptr<ChannelStrip>> strips;
    // Eight strips for inputs 0 to 7, placed 41 apart.
    for (int16_t i = 0; i < 8; ++i)
      strips.push_back(MakeStrip(i, {static_cast<int16_t>(41 * i), 5}, {static_cast<int16_t>(41 * i), 79}));
    fake->ClearLog();
    strips[2]->Top().KnobTurned(200, r.modifiers);
    EXPECT_EQ(fake->Count(r.command), r.trims);
    int shown = 0;
    // Adds one for each strip whose trim shows 200. When 20 inputs are trimmed just eight strips
    // exist to show it, hence the smaller of the two numbers.
    for (auto& s : strips) shown += s->Top().Trim().RoundedValue() == 200;
    EXPECT_EQ(shown, std::min(r.trims, 8));
    // The turned knob belongs to input 2, whose stereo partner is input 3.
    if (r.modifiers == kModCtrl) {
      EXPECT_EQ(strips[3]->Top().Trim().RoundedValue(), 200);
    }
    const Log log = fake->Log();
    // The apply must be the last call, so that no trim is left waiting after it.
    EXPECT_EQ(log.back(), "ApplyMixerChanges");
  }
}

// Keys as the window translates them: Escape 1, Enter 2, Tab 4, Up 5.
TEST_F(ChannelStripTest, TypedPanEntry) {
  MakeModel(2);
  model->SelectBus(1);
  auto strip = MakeStrip(4);
  ChannelStripBottom& b = strip->Bottom();
  // The box holds 29 digits when its text is read, before the thirtieth is typed. This string must
  // outlive the rows, because one of them keeps a bare pointer to its characters.
  const std::string many(30, '9');
  const std::string typed = many.substr(0, 29);
  // The number typed is sent as 64 plus its value: -12 gives 52 and 7 gives 71. A minus goes to
  // the front wherever it is typed, so 5 and two minus signs read "--5", which counts as 0 and
  // sends 64, as empty text does. Keys 2, 3 and 4 commit, 1 cancels, and 0, 5 and 6 change
  // nothing.
  const struct {
    const char* name;
    std::vector<uint16_t> keys;
    const char* boxText;  // before the last key
    Log sent;
  } scripts[] = {
      {"minus twelve", {'-', '1', '2', 2}, "-12", Then({"SetInputPan 1 4 52"}, kCommit)},
      {"escape", {'3', 1}, "3", {}},
      {"tab commits", {'7', 4}, "7", Then({"SetInputPan 1 4 71"}, kCommit)},
      {"two minus signs", {'5', '-', '-', 2}, "--5", Then({"SetInputPan 1 4 64"}, kCommit)},
      {"decimals cut", {'1', '.', '9', 2}, "1.9", Then({"SetInputPan 1 4 65"}, kCommit)},
      {"nothing typed", {2}, "", Then({"SetInputPan 1 4 64"}, kCommit)},
      {"other keys", {'2', 0, 5, 6, 3}, "2", Then({"SetInputPan 1 4 66"}, kCommit)},
      {"far right", std::vector<uint16_t>(many.begin(), many.end()), typed.c_str(), {}},
  };
  for (const auto& s : scripts) {
    SCOPED_TRACE(s.name);
    fake->ClearLog();
    // A click at this place of the lower panel opens the entry box.
    mouse.Down(Bottom(20, 108));
    mouse.Up(Bottom(20, 108));
    ASSERT_TRUE(b.PanEntryOpen());
    HWND box = b.PanEntryBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetDlgCtrlID(box), 6667);
    EXPECT_EQ(GetParent(box), host.window);
    RECT r{};
    GetWindowRect(box, &r);
    // GetWindowRect answers in screen coordinates; mapped to the host window, they can be compared
    // with the panel's place. The 2 is there because a RECT is passed as two points.
    MapWindowPoints(nullptr, host.window, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, kBottomAt.x + 2);
    EXPECT_EQ(r.bottom, kBottomAt.y + 116);
    // The last key is held back because it usually closes the box, and the text has to be read
    // before that.
    Keys(b, {s.keys.begin(), s.keys.end() - 1});
    char text[64] = {};
    GetWindowTextA(box, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(s.boxText).substr(0, sizeof text - 1));
    b.OnKey(s.keys.back());
    if (s.keys.back() == '9') {
      // Thirty digits saturate and the model clamps to hard right.
      b.OnKey(2);
      EXPECT_EQ(Changes(), Then({"SetInputPan 1 4 128"}, kCommit));
    } else {
      EXPECT_EQ(Changes(), s.sent);
    }
    // However the entry ends, by commit or by Escape, the box's window is destroyed and both the
    // key target and the editing control are given up.
    EXPECT_FALSE(b.PanEntryOpen());
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(host.keyTarget, nullptr);
    EXPECT_EQ(Control::EditingControl(), nullptr);
  }
}

// At most one pan entry is open in the console. It closes when another strip opens its own, on a
// press elsewhere, when a fader is dragged, or with its strip; the first three are checked to send
// no pan.
TEST_F(ChannelStripTest, OneEntryBoxInTheConsole) {
  MakeModel(2);
  auto first = MakeStrip(0);
  auto second = MakeStrip(1, {51, 5}, {51, 79});
  ChannelStripBottom& a = first->Bottom();
  ChannelStripBottom& b = second->Bottom();
  a.ShowPanEntry(true);
  a.OnKey('9');
  HWND firstBox = a.PanEntryBox();
  b.ShowPanEntry(true);
  EXPECT_FALSE(a.PanEntryOpen());
  EXPECT_FALSE(IsWindow(firstBox));
  EXPECT_TRUE(b.PanEntryOpen());
  EXPECT_EQ(host.keyTarget, &b) << "the first strip's close leaves the second the key target";
  EXPECT_EQ(Control::EditingControl(), &b);
  EXPECT_TRUE(Changes().empty());

  // A press elsewhere on the panel closes it; keys no longer reach the strip.
  mouse.Click(PackedPoint{51, 79} + PackedPoint{3, 3});
  EXPECT_FALSE(b.PanEntryOpen());
  EXPECT_EQ(host.keyTarget, nullptr);
  EXPECT_TRUE(Changes().empty());

  // Dragging a fader closes an open entry without sending it.
  a.ShowPanEntry(true);
  a.OnKey('5');
  const PackedPoint cap = kBottomAt + PackedPoint{15, 126 + 5};
  mouse.Down(cap);
  mouse.Move(cap + PackedPoint{0, 10});
  mouse.Up(cap + PackedPoint{0, 10});
  EXPECT_FALSE(a.PanEntryOpen());
  EXPECT_EQ(host.keyTarget, nullptr);
  // The drag may send fader commands, so the log is searched for a pan instead of being expected
  // empty.
  for (const std::string& c : Changes()) EXPECT_EQ(c.find("SetInputPan"), std::string::npos) << c;

  // A strip destroyed with its box open takes the box with it.
  a.ShowPanEntry(true);
  HWND box = a.PanEntryBox();
  // The handle was copied beforehand, so Windows can still be asked about the box after the strip
  // is gone.
  first.reset();
  EXPECT_FALSE(IsWindow(box));
  EXPECT_EQ(host.keyTarget, nullptr);
}

// State read from the mixer must show on the strip with no gesture involved, in the controls of
// both panels.
TEST_F(ChannelStripTest, ModelStateReachesTheStrip) {
  MakeModel(7);
  auto strip = MakeStrip(1);
  MixerSnapshot s{};
  // Input 1 on bus 0: level 0x2000, both switches on, and a pan byte of 64 - 30 = 34, which the
  // strip shows as -30.
  s.buses[0].inputs[1] = {0x2000, 64 - 30, MixerSnapshot::kSolo | MixerSnapshot::kMute, {}};
  // Phase and trim share one word: 12 joined with the phase bit reads back as a 12 dB trim with
  // phase on.
  s.inputWords[1][1] = MixerSnapshot::kPhase | 12;
  ReadState(s);
  EXPECT_EQ(strip->Bottom().Solo().State(), kBtnOn);
  EXPECT_EQ(strip->Bottom().Mute().State(), kBtnOn);
  EXPECT_EQ(strip->Bottom().Fader().Value(), 0x2000);
  EXPECT_EQ(Text(strip->Bottom().PanText()), "-30");
  EXPECT_EQ(strip->Bottom().Pan().RoundedValue(), -30);
  EXPECT_EQ(strip->Top().Phase().State(), kBtnOn);
  EXPECT_EQ(strip->Top().Trim().LevelDb(), 12);
  strip->SetMeter(0x4000);
  EXPECT_EQ(strip->Bottom().Fader().Meter().Level(), 0x4000);
  strip->Bottom().Fader().SetAvailable(false);
  // The same level as before, so a meter at 0 shows that a strip with an unavailable fader does
  // not pass the level on.
  strip->SetMeter(0x4000);
  EXPECT_EQ(strip->Bottom().Fader().Meter().Level(), 0);
}

}  // namespace
