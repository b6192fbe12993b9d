// The timecode widgets: the display's arithmetic and editing, the level
// knob's double-click, the lamp and the button sprite.
#include <string>

#include "SmpteBtn.h"
#include "SmpteDisplay.h"
#include "SmpteLevelKnob.h"
#include "StatusLED.h"
#include "widget_test_util.h"

namespace {

// The separator comes from DropFrame(), not from the frame count. The cases below expect a colon
// at 2997 too, so ShowFrames alone must not switch DropFrame() on.
std::string Shown(const SmpteDisplay& d) {
  char text[16];
  snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", d.Value(0), d.Value(1), d.Value(2), d.DropFrame() ? ';' : ':',
           d.Value(3));
  return text;
}

// A window that remembers its key target.
class KeyHost : public wtest::WidgetHost {
 public:
  KeyHost() : WidgetHost(488, 268) {}
  void SetKeyTarget(Control* target) override { keyTarget = target; }
  Control* keyTarget = nullptr;
};

// ShowCursor only tells its counter by changing it. Raising it by one returns count + 1, and the
// second call undoes the raise, so reading leaves the pointer as it was.
int CursorCount() {
  const int now = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  return now;
}

TEST(SmpteDisplayTest, EveryFrameOfADayComesBackWhole) {
  SmpteDisplay d(nullptr);
  for (int32_t rate : {2400, 2500, 2997, 3000}) {
    // Ten drop-frame minutes hold 18000 - 9 * 2 = 17982 frames. The other rates round to whole
    // frames per second: (2400 + 3) / 100 = 24.
    const int32_t day = rate == 2997 ? 24 * 6 * 17982 : 24 * 3600 * ((rate + 3) / 100);
    for (int32_t n = 0; n < day; ++n) {
      d.ShowFrames(n, rate);
      // FAIL leaves the test at the first bad frame, so one error does not print millions of
      // lines.
      if (d.ToFrames(rate) != n) FAIL() << rate << " frame " << n << " shown as " << Shown(d);
      // Drop-frame numbering skips frames 0 and 1 of minutes not divisible by ten.
      if (rate == 2997 && d.Value(1) % 10 != 0 && d.Value(2) == 0 && d.Value(3) < 2)
        FAIL() << "frame " << n << " labelled " << Shown(d);
    }
    // The display still holds the day's last frame here.
    EXPECT_EQ(d.Value(0), 23u) << rate;
  }
}

TEST(SmpteDisplayTest, ShowsCountsAtTheirRates) {
  struct Case {
    int32_t frames, rate;
    const char* shown;
  } const cases[] = {
      {1800, 2997, "00:01:00:02"},           {17982, 2997, "00:10:00:00"}, {1799, 3000, "00:00:59:29"},
      {1800, 3000, "00:01:00:00"},  // the same count at another rate is shown afresh
      {25 * 3600 * 30, 3000, "23:00:00:00"},
  };
  SmpteDisplay d(nullptr);
  for (const Case& c : cases) {
    d.ShowFrames(c.frames, c.rate);
    EXPECT_EQ(Shown(d), c.shown) << c.frames << " at " << c.rate;
  }
  d.ShowFrames(77, 0);
  // 96 is the largest rate that still rounds to none: (96 + 3) / 100 = 0.
  d.ShowFrames(77, 96);
  d.ShowFrames(77, -2400);
  EXPECT_EQ(Shown(d), "23:00:00:00") << "no rate: nothing changes";
}

class DisplayEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fwtest::RegisterSkinOnce();
    display.SetHost(&host);
    display.Setup(nullptr, {244, 20});
    display.SetEditable(true);
  }
  // A press on the field's tens digit.
  void Press(uint32_t field) {
    // Mouse points are relative to the display, whose corner Setup put at 244, 20 in the host.
    display.OnMouseDown({static_cast<int16_t>(display.FieldAt(field).left + 5), 20}, 0);
    display.OnMouseUp(0, {});
  }
  void Type(const std::string& keys) {
    for (char k : keys) display.OnKey(static_cast<uint16_t>(k));
  }

  // Declared before the display, so it is destroyed after it and the display's host pointer stays
  // valid.
  KeyHost host;
  SmpteDisplay display{nullptr};
};

TEST_F(DisplayEditTest, FieldsWrapAndTypingStaysWithinTheRate) {
  display.SetFrameRateCode(2500);
  Press(SmpteDisplay::kFrames);
  display.OnKey(6);
  EXPECT_EQ(display.Value(3), 24u) << "down from 0";
  display.OnKey(5);
  EXPECT_EQ(display.Value(3), 0u) << "up from 24";
  // 39 is past the last frame of 25, so it is held at 24. The second digit also completes the
  // field.
  Type("39");
  EXPECT_EQ(display.Value(3), 24u);
  EXPECT_EQ(display.Selected(), SmpteDisplay::kNoField) << "after frames the selection ends";
  EXPECT_EQ(host.keyTarget, nullptr);

  Press(SmpteDisplay::kHours);
  EXPECT_EQ(host.keyTarget, &display);
  Type("27");
  EXPECT_EQ(display.Value(0), 23u);
  EXPECT_EQ(display.Selected(), SmpteDisplay::kMinutes);
}

TEST_F(DisplayEditTest, MouseSelectionZeroesLowerFieldsAndEscRestoresOnlyTheSelected) {
  // 03:42:17:09 at 30 frames per second; the press on minutes then clears 17 and 09.
  display.ShowFrames(3 * 108000 + 42 * 1800 + 17 * 30 + 9, 3000);
  Press(SmpteDisplay::kMinutes);
  EXPECT_EQ(Shown(display), "03:42:00:00");
  Type("5");
  display.OnKey(4);  // Tab to seconds
  Type("3");
  // Seconds go back from 03 to the 00 they had when selected, while the minutes keep their typed
  // 05.
  display.OnKey(1);  // Esc
  EXPECT_EQ(Shown(display), "03:05:00:00");
  EXPECT_EQ(host.keyTarget, nullptr);
}

TEST_F(DisplayEditTest, DragStepsOncePerEventAndReturnsThePointerToThePressPoint) {
  const int before = CursorCount();
  display.OnMouseDown({display.FieldAt(1).left, 20}, 0);
  EXPECT_EQ(CursorCount(), before - 1);
  // Thirty pixels still make one step.
  display.OnMouseDrag({static_cast<int16_t>(display.FieldAt(1).left + 30), 20}, false);
  EXPECT_EQ(display.Value(1), 1u) << "right is up";
  display.OnMouseDrag({display.FieldAt(1).left, 25}, false);
  EXPECT_EQ(display.Value(1), 0u) << "down is down";
  display.OnMouseDrag({display.FieldAt(1).left, 60}, true);
  EXPECT_EQ(display.Value(1), 0u) << "repeats do nothing";
  ASSERT_FALSE(host.cursor.empty());
  // In host coordinates: the display's top 20 plus the press at 20 gives 40.
  EXPECT_EQ(host.cursor.back(), (PackedPoint{static_cast<int16_t>(244 + display.FieldAt(1).left), 40}));
  display.OnMouseUp(0, {});
  display.OnMouseUp(0, {});
  EXPECT_EQ(CursorCount(), before) << "shown once for the one hide";
  display.SetEditable(false);
  display.OnMouseDown({70, 20}, 0);
  display.OnMouseUp(0, {});
  EXPECT_EQ(CursorCount(), before) << "a display not being edited leaves the pointer alone";
}

class RecordingKnobClient : public KnobClient {
 public:
  void KnobTurned(int32_t value, int32_t) override { turned.push_back(value); }
  void GetKnobCaption(CFString*&) override {}
  std::vector<int32_t> turned;
};

TEST(SmpteLevelKnobTest, DoubleClickStepsThroughThePresets) {
  RecordingKnobClient client;
  SmpteLevelKnob knob(nullptr, &client);
  for (int32_t v : {64, 127, 128, 254, 255}) {
    knob.SetValue(v, false);
    EXPECT_TRUE(knob.OnDoubleClick());
    EXPECT_EQ(knob.RoundedValue(), v) << "the owner sets the knob";
  }
  // Values below 128 go to 128, those from 128 to 254 go to 255, and 255 returns to 64. SetValue
  // with false adds no entries of its own.
  EXPECT_EQ(client.turned, (std::vector<int32_t>{128, 128, 255, 255, 64}));
  knob.SetAvailable(false);
  EXPECT_TRUE(knob.OnDoubleClick());
  // An unavailable knob still takes the double-click but tells its client nothing.
  EXPECT_EQ(client.turned.size(), 5u);
}

TEST(SmpteWidgetsTest, LampAndButtonDrawTheirCells) {
  fwtest::RegisterSkinOnce();
  BitmapCache& cache = BitmapCache::Acquire();
  cache.AddBitmap(10044);
  cache.AddBitmap(10045);
  {
    // This block destroys the widgets and their host before the cache is released.
    wtest::WidgetHost host(100, 60);
    StatusLED lamp(nullptr, 108);
    lamp.SetHost(&host);
    lamp.Setup(nullptr, {0, 0});
    lamp.SetLit(true);
    // The lit cell lies 108 pixels into the image; the unlit one is 17 pixels below it.
    EXPECT_EQ(host.DiffersFromImage({0, 0}, {54, 17}, 10044, {-108, 0}), 0);
    lamp.SetLit(false);
    EXPECT_EQ(host.DiffersFromImage({0, 0}, {54, 17}, 10044, {-108, -17}), 0);

    SmpteBtn button(nullptr, nullptr);
    button.SetHost(&host);
    button.Setup(nullptr, {60, 30});
    EXPECT_EQ(button.Size(), (PackedSize{24, 19}));
    struct Case {
      int32_t state;
      PackedPoint cell;
    } const cases[] = {
        {kBtnOn, {-24, 0}}, {kBtnOnPressed, {-24, -19}}, {kBtnOff, {0, 0}}, {kBtnOffPressed, {-24, -19}}};
    // Both pressed states share one cell, so four states use three pictures.
    for (const Case& c : cases) {
      button.SetState(c.state);
      button.Redraw();
      EXPECT_EQ(host.DiffersFromImage({60, 30}, {24, 19}, 10045, c.cell), 0) << c.state;
    }
  }
  BitmapCache::Release();
}

}  // namespace
