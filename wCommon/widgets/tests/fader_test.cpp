/*
 * Checks the step from fader position to gain, the decibel texts, and the slider that uses both.
 * The slider tests press and move a simulated mouse in the slider's own coordinates and read what
 * the owner was told. Unless echoSlider is set, the owner writes nothing back, so the slider keeps
 * its value while the reports say what it asked for.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FaderToGain.h"
#include "Slider.h"
#include "widget_test_util.h"

namespace {

using wtest::Log;

// Positions outside the range are held at its ends: -5 gives 0 and 200 of 93 gives 0x8000. The
// gains for 1 and 80 of 93 and for 159 of 160 return in the slider tests.
TEST(FaderToGainTest, WorkedValuesAndEnds) {
  const struct {
    int32_t position, steps, gain;
  } cases[] = {
      {0, 93, 0},      {-5, 93, 0},       {93, 93, 0x8000}, {200, 93, 0x8000},  {1, 93, 347},
      {80, 93, 28213}, {159, 160, 32579}, {0, 160, 0},      {160, 160, 0x8000},
  };
  for (const auto& c : cases) EXPECT_EQ(FaderToGain(c.position, c.steps), c.gain) << c.position << "/" << c.steps;
}

// Starting from 0 with a strict comparison also demands that position 1 is no longer silent. The
// two step counts are those of the drag and of the step buttons.
TEST(FaderToGainTest, RisesWithThePositionAndNeverPassesUnity) {
  for (int32_t steps : {93, 160}) {
    int32_t previous = 0;
    for (int32_t p = 1; p <= steps; ++p) {
      const int32_t gain = FaderToGain(p, steps);
      EXPECT_GT(gain, previous) << p << "/" << steps;
      EXPECT_LE(gain, 0x8000) << p << "/" << steps;
      previous = gain;
    }
  }
}

// The texts fit 40 * log10(gain / 0x8000) to within their last digit: 10362 is about 0.316 of
// unity and gives -20. Neighbouring gains mark the borders: 184 is still "-inf" and 185 the first
// number, and tenths appear from 3277 on.
TEST(FaderToGainTest, DecibelTexts) {
  const struct {
    int32_t gain;
    const char* text;
  } cases[] = {
      {0, "-inf"},    {-100, "-inf"},  {184, "-inf"},    {185, "-90"},    {2457, "-45"},
      {3276, "-40"},  {3277, "-40.0"}, {10362, "-20.0"}, {28213, "-2.6"}, {32579, "-0.1"},
      {32580, "0.0"}, {0x7FFF, "0.0"}, {0x8000, "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(GainDbText(c.gain), c.text) << c.gain;
}

class SliderTest : public wtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    slider.Setup(nullptr, {10, 5}, true);
    root.SetHost(&host);
  }
  // Turns a point in the slider into a window point: On(15, 5) is 25,10, because the slider stands
  // at 10,5.
  PackedPoint On(int x, int y) const { return {static_cast<int16_t>(10 + x), static_cast<int16_t>(5 + y)}; }

  wtest::WidgetHost host{100, 160};
  wtest::Owner owner;
  wtest::Panel root{nullptr, {0, 0}, {100, 160}};
  wtest::Mouse mouse{root};
  // Built from the root and the owner, so it is declared after both.
  Slider slider{&root, &owner};
};

TEST_F(SliderTest, SetupPlacesTheSliderAndItsMeter) {
  EXPECT_EQ(slider.Size(), (PackedSize{38, 142}));
  EXPECT_EQ(slider.Meter().Position(), (PackedPoint{39, 6}));
  EXPECT_EQ(slider.Meter().Size(), (PackedSize{8, 121}));
  EXPECT_TRUE(slider.Meter().IsVisible());
  Slider bare(&root, &owner);
  bare.Setup(nullptr, {0, 0}, false);
  EXPECT_FALSE(bare.Meter().IsVisible());
}

// The rows build on one another. 0x8001 is above unity and leaves 2457 standing, while -1 counts
// as silence and becomes 0; setting 2457 twice redraws once.
TEST_F(SliderTest, ValueShowsItsDecibelsAndIgnoresWhatItCannotShow) {
  EXPECT_STREQ(slider.DbText()->Text(), "0.0");
  const struct {
    int32_t set;
    int32_t value;
    const char* text;
    bool redraws;
  } cases[] = {
      {2457, 2457, "-45", true},     {2457, 2457, "-45", false}, {0x8001, 2457, "-45", false},  {0, 0, "-inf", true},
      {10362, 10362, "-20.0", true}, {-1, 0, "-inf", true},      {0x8000, 0x8000, "0.0", true},
  };
  for (const auto& c : cases) {
    const int updates = host.updates;
    slider.SetValue(c.set);
    EXPECT_EQ(slider.Value(), c.value) << c.set;
    EXPECT_STREQ(slider.DbText()->Text(), c.text) << c.set;
    EXPECT_EQ(host.updates > updates, c.redraws) << c.set;
  }
}

// The cap covers x 10 to 27 and y from its top to 33 below it, edges included. At 0x4000 its top
// is 46, so y 46 grabs and y 45 does not.
TEST_F(SliderTest, OnlyAPressOnTheCapGrabsIt) {
  const struct {
    int32_t value;
    int x, y;
    bool grabs;
  } cases[] = {
      {0x8000, 10, 0, true},   {0x8000, 27, 33, true},  {0x8000, 9, 10, false}, {0x8000, 28, 10, false},
      {0x8000, 15, 34, false}, {0, 15, 93, true},       {0, 15, 92, false},     {0, 15, 126, true},
      {0x4000, 15, 46, true},  {0x4000, 15, 45, false},
  };
  for (const auto& c : cases) {
    slider.SetValue(c.value);
    mouse.Down(On(c.x, c.y));
    EXPECT_EQ(slider.IsDragging(), c.grabs) << c.value << " at " << c.x << "," << c.y;
    // The mouse hold-off is taken only with the cap, and the release gives it back in every row.
    EXPECT_EQ(MouseHoldOff::Released(), !c.grabs);
    mouse.Move(On(c.x, c.y - 20));
    mouse.Up(On(c.x, c.y - 20));
    EXPECT_EQ(owner.Take().size(), c.grabs ? 1u : 0u) << "the cap never jumps to the pointer";
    EXPECT_TRUE(MouseHoldOff::Released());
  }
}

TEST_F(SliderTest, DragFollowsThePointerFromWhereTheCapWasTaken) {
  // The echo writes each reported gain back into the slider, so that the cap moves as it would
  // under a real owner.
  owner.echoSlider = &slider;
  mouse.Down(On(15, 5));  // 5 pixels into the cap at the top
  // The grab offset is 5, so y 18 gives 5 - 18 + 93 = 80 and gain 28213. The next move, to y 97,
  // gives position 1 and gain 347, and y -30 gives 128, held at unity.
  mouse.Move(On(15, 18), kModCtrl);
  mouse.Move(On(15, 18 + 79), kModCtrl);
  mouse.Move(On(15, -30));
  mouse.Repeat(slider);  // repeats move nothing
  mouse.Up(On(15, -30));
  EXPECT_EQ(owner.Take(), (Log{"slider 28213 mod 2", "slider 347 mod 2", "slider 32768 mod 0"}));
  EXPECT_EQ(slider.CapTop(), 0);
}

TEST_F(SliderTest, DragClosesAnOpenEditor) {
  struct Editor : Control {
    using Control::Control;
    int ended = 0;
    void EndEdit() override { ++ended; }
  } editor(&root);
  Control::SetEditingControl(&editor);
  mouse.Down(On(15, 5));
  mouse.Move(On(15, 8));
  mouse.Up(On(15, 8));
  // The drag calls EndEdit on the editor and also clears the editing control, so the editor is
  // closed once.
  EXPECT_EQ(editor.ended, 1);
  EXPECT_EQ(Control::EditingControl(), nullptr);
}

TEST_F(SliderTest, DoubleClickAndStepsReportThroughTheOwner) {
  slider.SetValue(1000);
  // At gain 1000 the cap's top is 90, so y 120 does grab it; without a move, the click still
  // reports nothing.
  mouse.Click(On(15, 120), kModSpace);
  mouse.DoubleClick(On(15, 120), kModSpace);
  EXPECT_EQ(owner.Take(), Log{"slider 32768 mod 4"});
  EXPECT_EQ(slider.Value(), 1000) << "the owner sets it";

  slider.SetValue(0x8000);
  // A step up at the top asks for step 161 and is held at unity. The owner does not echo, so the
  // step down starts from 160 as well and gives the gain of 159, 32579.
  slider.StepUp(1);
  slider.StepDown(2);
  EXPECT_EQ(owner.Take(), (Log{"slider 32768 mod 1", "slider 32579 mod 2"}));

  // From the top, 160 steps down reach silence.
  owner.echoSlider = &slider;
  // This works only if each reported gain rounds back to its own step; otherwise steps would be
  // skipped or repeated and the count would not come out.
  for (int i = 0; i < 160; ++i) slider.StepDown(0);
  EXPECT_EQ(slider.Value(), 0);
  owner.Take();
  // Below the bottom the step is -1, which is reported as gain 0.
  slider.StepDown(0);
  EXPECT_EQ(owner.Take(), Log{"slider 0 mod 0"});
}

// An unavailable fader still takes values and can be grabbed, but drags, double clicks and steps
// reach no owner, and the release frees the hold-off. Only the readout's colour and the cap's
// image tell the two looks apart.
TEST_F(SliderTest, AnUnavailableFaderIsRedAndReportsNothing) {
  slider.SetAvailable(false);
  slider.SetValue(0x4000);
  mouse.Down(On(15, 50));
  EXPECT_TRUE(slider.IsDragging());
  mouse.Move(On(15, 30));
  mouse.Up(On(15, 30));
  mouse.DoubleClick(On(15, 50));
  slider.StepDown(0);
  slider.StepUp(0);
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_FALSE(slider.IsDragging());
  EXPECT_TRUE(MouseHoldOff::Released());
  EXPECT_EQ(wtest::Drawn(slider), (Log{"image 10001 at 0,0", "font", "text '-12.0' at 6,129 rgb 255,0,0",
                                       "image " + std::to_string(ImageKey(10111, 10003)) + " at 10,46"}));
  slider.SetAvailable(true);
  EXPECT_EQ(wtest::Drawn(slider), (Log{"image 10001 at 0,0", "font", "text '-12.0' at 6,129 rgb 0,255,0",
                                       "image " + std::to_string(ImageKey(10002, 10003)) + " at 10,46"}));
}

}  // namespace
