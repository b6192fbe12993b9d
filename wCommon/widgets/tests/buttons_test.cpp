/*
 * Drives the push, momentary and step buttons through a simulated mouse and compares what the
 * owner hears and what is drawn with expected logs. Buttons are built on a shared panel in each
 * test, and owner.Take() hands over the reports gathered since the last call, so each check covers
 * only the steps just before it. Time moves only by AdvanceMs.
 */
#include <gtest/gtest.h>

#include "MomentaryBtn.h"
#include "PushBtnKinds.h"
#include "TwoStateBtn.h"
#include "widget_test_util.h"

namespace {

using wtest::Log;

// A momentary button on the talkback sprite, as the talkback panel sets one up.
class HoldBtn : public MomentaryBtn {
 public:
  using MomentaryBtn::MomentaryBtn;
  // The last offset, -48,0, is the disabled look, which the momentary test expects to see drawn.
  void Setup(FlyOverSink* sink, PackedPoint position) override {
    Place(sink, position, {{{0, 0}, {0, -19}, {-24, 0}, {-24, -19}}, {-48, 0}}, {24, 19});
  }
};

class ButtonsTest : public wtest::WidgetTest {
 protected:
  wtest::WidgetHost host{200, 100};
  wtest::Owner owner;
  wtest::Panel root{nullptr, {0, 0}, {200, 100}};
  // The mouse is built from the root panel, so it has to be declared after it.
  wtest::Mouse mouse{root};
};

// Each row presses at 12,12, moves, releases and compares the state. A release at 35,20 is one
// pixel past the right edge at 34, so the button stays off, yet the owner still hears "push 0".
TEST_F(ButtonsTest, PushButtonToggleOnlyWhenReleasedOnItAndAlwaysTellsTheOwner) {
  const struct {
    bool enabled;
    int32_t state;
    PackedPoint releaseAt;  // the button spans (10,10)-(34,29)
    int32_t pressedLook;    // while held on the button
    int32_t after;
    const char* heard;
  } cases[] = {
      {true, kBtnOff, {20, 20}, kBtnOffPressed, kBtnOn, "push 1 mod 0"},
      {true, kBtnOn, {34, 29}, kBtnOnPressed, kBtnOff, "push 0 mod 0"},  // edges are inside
      {true, kBtnOff, {35, 20}, kBtnOffPressed, kBtnOff, "push 0 mod 0"},
      {true, kBtnOn, {20, 60}, kBtnOnPressed, kBtnOn, "push 1 mod 0"},
      {false, kBtnOff, {20, 20}, kBtnOff, kBtnOff, "push 0 mod 0"},
      {false, kBtnOn, {20, 20}, kBtnOn, kBtnOn, "push 1 mod 0"},
  };
  for (const auto& c : cases) {
    // A new button for each row keeps one row's state out of the next.
    SoloBtn solo(&root);
    solo.Setup(nullptr, {10, 10});
    solo.SetImage(10015);
    solo.SetClient(&owner);
    solo.SetEnabled(c.enabled);
    solo.SetState(c.state);
    root.SetHost(&host);
    const std::string label = "enabled " + std::to_string(c.enabled) + " from " + std::to_string(c.state) +
                              " released at " + wtest::At(c.releaseAt);

    // Also a disabled button takes the press, though its look does not change.
    ASSERT_EQ(mouse.Down({12, 12}), &solo) << label;
    EXPECT_EQ(solo.State(), c.pressedLook) << label;
    // The move comes first, so that the button learns the pointer has left before it is released.
    mouse.Move(c.releaseAt);
    mouse.Up(c.releaseAt);
    EXPECT_EQ(solo.State(), c.after) << label;
    EXPECT_EQ(owner.Take(), Log{c.heard}) << label;
    EXPECT_FALSE(solo.IsInside());
  }
}

// Leaving the button restores the normal look without ending the press; coming back shows it
// pressed again, and the release there toggles it.
TEST_F(ButtonsTest, PressedLookFollowsThePointerOutAndBackIn) {
  SoloBtn solo(&root);
  solo.Setup(nullptr, {10, 10});
  solo.SetClient(&owner);
  mouse.Down({12, 12}, kModShift);
  EXPECT_EQ(solo.State(), kBtnOffPressed);
  mouse.Move({40, 12});
  EXPECT_EQ(solo.State(), kBtnOff);
  mouse.Move({30, 25});
  EXPECT_EQ(solo.State(), kBtnOffPressed);
  mouse.Up({30, 25}, kModShift | kModCtrl);
  // The press held Shift alone, so 3, Shift with Ctrl, can only come from the release.
  EXPECT_EQ(owner.Take(), Log{"push 1 mod 3"}) << "the modifiers of the release";
}

// The kinds share one image here, so only size and offsets tell them apart.
TEST_F(ButtonsTest, PushButtonKindsHaveTheirSizesAndCells) {
  SoloBtn solo(&root);
  BoostBtn boost(&root);
  PadBtn pad(&root);
  PhaseInvBtn phase(&root);
  InputLevelBtn level(&root);
  const struct {
    PushBtn* button;
    PackedSize size;
    const char* cells[4];
  } cases[] = {
      {&solo, {24, 19}, {"-120,0", "-120,-19", "-168,0", "-168,-19"}},
      {&boost, {24, 19}, {"-96,0", "-96,-19", "-120,0", "-120,-19"}},
      {&pad, {24, 13}, {"-24,0", "-24,-19", "0,0", "0,-19"}},
      {&phase, {24, 13}, {"-167,0", "-167,-19", "-143,0", "-143,-19"}},
      {&level, {24, 19}, {"-48,0", "-48,-19", "-72,0", "-72,-19"}},
  };
  for (const auto& c : cases) {
    c.button->Setup(nullptr, {5, 7});
    c.button->SetImage(10074);
    EXPECT_EQ(c.button->Size(), c.size);
    EXPECT_EQ(c.button->Position(), (PackedPoint{5, 7}));
    // States 0 to 3 are on, on pressed, off and off pressed, the order of the sprite offsets;
    // hence the ones below 2 count as on.
    for (int32_t state = 0; state < 4; ++state) {
      c.button->SetState(state);
      EXPECT_EQ(wtest::Drawn(*c.button), Log{std::string("image 10074 at ") + c.cells[state]});
      EXPECT_EQ(c.button->IsOn(), state < 2);
    }
  }
}

// Holding and releasing gives one report each, and neither changes the drawn state, which the
// owner has to set.
TEST_F(ButtonsTest, MomentaryButtonReportsHoldAndLatchesWithTheSpaceBar) {
  HoldBtn talk(&root);
  talk.Setup(nullptr, {10, 10});
  talk.SetImage(10083);
  talk.SetClient(&owner);
  root.SetHost(&host);

  mouse.Down({15, 15});
  EXPECT_TRUE(talk.IsHeld());
  EXPECT_EQ(talk.State(), kBtnOff) << "the state is the owner's";
  mouse.Up({15, 15});
  EXPECT_EQ(owner.Take(), (Log{"momentary 1 mod 0", "momentary 0 mod 0"}));

  mouse.Down({15, 15});
  // The space bar at the release suppresses the "momentary 0", so for the owner the button stays
  // on although it is no longer held.
  mouse.Up({15, 15}, kModSpace);
  EXPECT_EQ(owner.Take(), Log{"momentary 1 mod 0"}) << "released with the space bar: latched";
  EXPECT_FALSE(talk.IsHeld());

  // A disabled button switches nothing on and so releases nothing.
  talk.SetEnabled(false);
  mouse.Down({15, 15});
  mouse.Up({15, 15});
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_EQ(wtest::Drawn(talk), Log{"image 10083 at -48,0"}) << "the disabled look";
  // Enabling it again brings back the cell of its state, here the first.
  talk.SetEnabled(true);
  talk.SetState(kBtnOn);
  EXPECT_EQ(wtest::Drawn(talk), Log{"image 10083 at 0,0"});
}

// Ticks advance by 6 each 100 ms, so the 250 ms repeat timer sees 12 or 18
// ticks pass.
TEST_F(ButtonsTest, HeldStepButtonRepeatsOnTheClock) {
  IncBtn up(&root);
  up.Setup(nullptr, {10, 10});
  up.SetClient(&owner);
  root.SetHost(&host);

  mouse.Down({12, 12});
  // The host's repeat timer exists only during the press; the check after the release finds it
  // gone.
  EXPECT_TRUE(host.timers.count(up.TimerId()));
  EXPECT_TRUE(owner.Take().empty()) << "a press alone reports nothing";
  const struct {
    uint64_t ms;
    // The first repeat fires at once and sets the longer wait. That is still running 250 ms later
    // and over after 500 ms, and from then on each 250 ms brings one report.
    bool fires;
  } ticks[] = {{250, true}, {250, false}, {250, true}, {250, true}, {250, true}};
  for (const auto& t : ticks) {
    AdvanceMs(t.ms);
    mouse.Repeat(up);
    EXPECT_EQ(owner.Take().size(), t.fires ? 1u : 0u) << "at tick " << Ticks();
  }
  mouse.Up({12, 12});
  EXPECT_EQ(owner.Take(), Log{"step mod 0"}) << "one more at the release";
  // Back at zero, the next press starts with an immediate repeat again.
  EXPECT_EQ(up.NextRepeat(), 0);
  EXPECT_FALSE(host.timers.count(up.TimerId()));

  mouse.Click({12, 12}, kModSpace);
  EXPECT_EQ(owner.Take(), Log{"step mod 4"}) << "a plain click fires once, at the release";
}

// Cells are 12 pixels wide. The up button uses offsets 0 and -12, the down button -24 and -36, and
// both draw the well first.
TEST_F(ButtonsTest, StepButtonsDrawTheirCellOverTheWell) {
  IncBtn up(&root);
  DecBtn down(&root);
  up.Setup(nullptr, {0, 0});
  down.Setup(nullptr, {20, 0});
  EXPECT_EQ(up.Size(), (PackedSize{12, 9}));
  const std::string sprite = std::to_string(ImageKey(10016, 10017));
  EXPECT_EQ(wtest::Drawn(up), (Log{"image 10032 at 0,0", "image " + sprite + " at 0,0"}));
  up.SetState(kBtnOffPressed);
  EXPECT_EQ(wtest::Drawn(up), (Log{"image 10032 at 0,0", "image " + sprite + " at -12,0"}));
  EXPECT_EQ(wtest::Drawn(down), (Log{"image 10032 at 0,0", "image " + sprite + " at -24,0"}));
  // On pressed and off pressed give the same look, as these buttons have no on cells.
  down.SetState(kBtnOnPressed);
  EXPECT_EQ(wtest::Drawn(down), (Log{"image 10032 at 0,0", "image " + sprite + " at -36,0"}));
}

}  // namespace
