// A control's surface starts undefined: every widget paints its whole
// rectangle, in every look it has.
#include <gtest/gtest.h>

#include <functional>

#include "LCDDisplay.h"
#include "LevelMeterMono.h"
#include "LevelMeterStereo.h"
#include "MomentaryBtn.h"
#include "PanKnob.h"
#include "PushBtnKinds.h"
#include "TabBtns.h"
#include "TrimKnob.h"
#include "widget_test_util.h"

namespace {

// Counting goes by colour, so artwork containing this very colour would count as unpainted too.
constexpr uint32_t kUndefined = 0xFFFF00FFu;

class TalkBtn : public MomentaryBtn {
 public:
  using MomentaryBtn::MomentaryBtn;
  // The sprite has five cells: four states and the disabled look at -48,0.
  void Setup(FlyOverSink* sink, PackedPoint position) override {
    Place(sink, position, {{{0, 0}, {0, -19}, {-24, 0}, {-24, -19}}, {-48, 0}}, {24, 19});
  }
};

// The fixture fills new bitmaps with a marker colour, and each test places its widgets apart on
// one wide panel. A result of 0 means that no look left a pixel of the widget's rectangle in that
// colour.
class CoverageTest : public wtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // This has to happen before a test body creates its widgets, so that their surfaces start in
    // the marker colour.
    zelq::SetNewBitmapFill(kUndefined);
  }
  // Redraws the control in each look that set gives it; the number of
  // pixels of its rectangle left undefined.
  int Undefined(Control& c, const std::vector<std::function<void()>>& looks) {
    // The host is attached here because the widgets are built in the test body, after the fixture.
    root.SetHost(&host);
    int undefined = 0;
    for (const auto& look : looks) {
      look();
      c.Redraw();
      // The count adds up over all looks, so a failure gives the total and not the look that
      // caused it. The rectangle is read at c.Position() on the host, which suits direct children
      // of the root.
      undefined += host.Count(c.Position(), c.Size(), kUndefined);
    }
    return undefined;
  }
  // Lists the four states and then the disabled look. Disabled comes last because nothing enables
  // the button again. The lambdas refer to the button, which has to outlive the list, but copy the
  // state number.
  static std::vector<std::function<void()>> States(Button& b) {
    std::vector<std::function<void()>> looks;
    for (int32_t s = 0; s < 4; ++s) looks.push_back([&b, s] { b.SetState(s); });
    looks.push_back([&b] { b.SetEnabled(false); });
    return looks;
  }

  wtest::WidgetHost host{1100, 300};
  wtest::Owner owner;
  wtest::Panel root{nullptr, {0, 0}, {1100, 300}};
};

TEST_F(CoverageTest, Buttons) {
  wtest::Panel blank(&root, {0, 200}, {10, 10});
  // This checks the counter itself: a blank 10 by 10 panel must give 100, or the zeros below would
  // prove nothing.
  ASSERT_EQ(Undefined(blank, {[] {}}), 100) << "a control that draws nothing leaves it all undefined";
  SoloBtn solo(&root);
  BoostBtn boost(&root);
  PadBtn pad(&root);
  PhaseInvBtn phase(&root);
  InputLevelBtn level(&root);
  solo.Setup(nullptr, {0, 0});
  solo.SetImage(10015);
  int x = 30;
  for (PushBtn* b : {static_cast<PushBtn*>(&boost), static_cast<PushBtn*>(&pad), static_cast<PushBtn*>(&phase),
                     static_cast<PushBtn*>(&level)}) {
    b->Setup(nullptr, {static_cast<int16_t>(x), 0});
    b->SetImage(10074);
    // Buttons 24 pixels wide stand 30 apart, so no neighbour paints over the pixels being counted.
    x += 30;
  }
  TalkBtn talk(&root);
  talk.Setup(nullptr, {0, 40});
  talk.SetImage(10083);
  IncBtn up(&root);
  DecBtn down(&root);
  up.Setup(nullptr, {40, 40});
  down.Setup(nullptr, {60, 40});
  for (Button* b : std::initializer_list<Button*>{&solo, &boost, &pad, &phase, &level, &talk, &up, &down})
    EXPECT_EQ(Undefined(*b, States(*b)), 0) << b->Position().x << "," << b->Position().y;
}

// Every whole value from Min to Max is drawn, since each can light the LEDs differently.
TEST_F(CoverageTest, Knobs) {
  PanKnob pan(&root, &owner);
  pan.SetPosition({0, 0});
  pan.SetSize({35, 35});
  TrimKnob trim(&root, &owner);
  trim.SetPosition({50, 0});
  trim.SetSize({28, 28});
  for (LEDPot* k : {static_cast<LEDPot*>(&pan), static_cast<LEDPot*>(&trim)}) {
    std::vector<std::function<void()>> looks;
    for (double v = k->Min(); v <= k->Max(); v += 1)
      looks.push_back([k, v] { k->SetValue(static_cast<int32_t>(v), false); });
    EXPECT_EQ(Undefined(*k, looks), 0) << k->Position().x;
  }
}

TEST_F(CoverageTest, PopupFaderAndMeters) {
  PopupBtn popup(&root, &owner);
  popup.Setup(nullptr, {0, 0}, 82);
  EXPECT_EQ(Undefined(popup, {[] {}}), 0);

  Slider fader(&root, &owner);
  fader.Setup(nullptr, {100, 0}, true);
  // The looks build on one another: the fader is still unavailable when the meter level is set.
  EXPECT_EQ(Undefined(fader, {[&] { fader.SetValue(0); }, [&] { fader.SetValue(0x8000); },
                              [&] { fader.SetAvailable(false); }, [&] { fader.Meter().SetLevel(0x8000); }}),
            0);

  LevelMeterMono mono(&root);
  mono.Setup(nullptr, {150, 0});
  EXPECT_EQ(Undefined(mono, {[&] { mono.SetLevel(0); }, [&] { mono.SetLevel(20000); }}), 0);

  LevelMeterStereo stereo(&root);
  stereo.Setup(nullptr, {170, 0});
  // Lamp state 1, lamp state 2 and a full level are set in turn, and each of the two parts is
  // checked after each.
  for (Control* part : std::initializer_list<Control*>{&stereo.LeftClip(), &stereo.Right()})
    EXPECT_EQ(Undefined(*part, {[&] { stereo.LeftClip().SetLampState(1); }, [&] { stereo.LeftClip().SetLampState(2); },
                                [&] { stereo.Right().SetLevel(0x8000); }}),
              0);
}

TEST_F(CoverageTest, ScrollBarTabsAndDisplay) {
  // Twenty strips across the widest window.
  ScrollBar bar(&root, &owner);
  // The width comes to 820 - 31 = 789 pixels, while the range below gets the full 820.
  bar.Setup(nullptr, {11, 0}, 41 * 20 - 31);
  bar.SetRange(41 * 20, 10, 5);
  // Values 0, 9 and 10 of 10 put the thumb at the start, just before the end and at the end, where
  // a gap in the track would show.
  EXPECT_EQ(Undefined(bar, {[&] { bar.SetValue(0); }, [&] { bar.SetValue(9); }, [&] { bar.SetValue(10); }}), 0);
  // The arrows are children of the root and not of the bar, so they need a check of their own.
  for (ScrollBtn* arrow : {&bar.LeftArrow(), &bar.RightArrow()}) EXPECT_EQ(Undefined(*arrow, States(*arrow)), 0);

  // No model is needed: Setup and Draw use only the tabs' own fields, while Refresh or a click
  // would reach for it.
  TabBtns tabs(&root, nullptr);
  tabs.Setup(nullptr, {0, 30});
  EXPECT_EQ(Undefined(tabs, {[] {}}), 0);

  LCDDisplay lcd(&root);
  lcd.SetPosition({0, 60});
  // The display is 1096 - 165 = 931 pixels wide.
  lcd.SetSize({1096 - 165, 79});
  CFString* text = CFString::Create("Mute: mute input for bus");
  EXPECT_EQ(Undefined(lcd, {[&] { lcd.SetText(text, 1); }}), 0);
  // Released only after the last redraw, as the look above uses the text again.
  CFString::Release(text);
}

}  // namespace
