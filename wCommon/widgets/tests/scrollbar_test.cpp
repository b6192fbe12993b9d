/*
 * Checks a horizontal scroll bar with a draggable thumb, a paging track and two arrow buttons. A
 * press on the thumb starts a drag, a press beside it pages toward the pointer, and the arrows
 * step by one; the owner hears the resulting value. Held paging and arrows repeat only when the
 * test advances the clock and then calls Repeat. Releasing the track reports the value once more
 * even if nothing changed, so the expected logs often end with a repeated entry.
 */
#include <gtest/gtest.h>

#include "ScrollBar.h"
#include "widget_test_util.h"

namespace {

using wtest::Log;

// Ten of twenty inputs visible, as the console lays it out: the bar's outer
// position at (11, 50), a track of 41 * 10 - 31 pixels, a pixel range of
// 410 and a largest value of 10. The thumb travels 379 - 16 = 363 pixels.
constexpr int16_t kVisible = 10;
constexpr int16_t kWidth = 41 * kVisible - 31;
constexpr PackedPoint kOuter{11, 50};
// The left arrow takes the first 16 pixels of the outer width, so the track begins after it.
constexpr int16_t kTrackX = kOuter.x + 16;

class ScrollBarTest : public wtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    bar.Setup(nullptr, kOuter, kWidth);
    // The arguments are the pixel range of 410, the largest value of 10 and a page of 4.
    bar.SetRange(41 * kVisible, 20 - kVisible, 4);
    root.SetHost(&host);
  }
  // A window point over the track at local x.
  static PackedPoint Track(int x) { return {static_cast<int16_t>(kTrackX + x), 55}; }
  // Drops anything reported while the value is being set up, so that a test's log starts empty.
  void Show(int32_t value) {
    bar.SetValue(value);
    owner.Take();
  }

  wtest::WidgetHost host{500, 100};
  wtest::Owner owner;
  wtest::Panel root{nullptr, {0, 0}, {500, 100}};
  wtest::Mouse mouse{root};
  ScrollBar bar{&root, &owner};
};

// The track and both arrows are siblings in the root panel. The right arrow ends at the outer
// position plus 410, which places it at 11 + 410 - 16 = 405.
TEST_F(ScrollBarTest, LaysOutTheTrackAndItsArrows) {
  ASSERT_EQ(root.Children().size(), 3u);
  EXPECT_EQ(root.Children()[1], &bar.LeftArrow());
  EXPECT_EQ(root.Children()[2], &bar.RightArrow());
  EXPECT_EQ(bar.Position(), (PackedPoint{kTrackX, 50}));
  EXPECT_EQ(bar.Size(), (PackedSize{kWidth, 16}));
  EXPECT_EQ(bar.LeftArrow().Position(), kOuter);
  EXPECT_EQ(bar.RightArrow().Position(), (PackedPoint{11 + 410 - 16, 50}));
  EXPECT_EQ(bar.RightArrow().Size(), (PackedSize{16, 16}));
  EXPECT_EQ(bar.ThumbTravel(), kWidth - 16);
  // The owner moving the panel moves all three.
  root.SetPosition({5, 5});
  EXPECT_EQ(bar.LeftArrow().Position(), (PackedPoint{16, 55}));
  EXPECT_EQ(bar.Position(), (PackedPoint{kTrackX + 5, 55}));
}

// The wanted value is the pointer less the 5 pixels of grip, scaled and cut down: at 150 it is 145
// * 10 / 363 = 3.99, still 3, and at 151 it becomes 4. The thumb for 3 lies at 363 * 3 / 10, cut
// to 108.
TEST_F(ScrollBarTest, DraggedThumbKeepsThePressedPointUnderThePointer) {
  Show(3);
  const int thumb = bar.ThumbPosition();
  ASSERT_EQ(thumb, 108);
  mouse.Down(Track(thumb + 5));
  EXPECT_EQ(bar.CurrentMode(), ScrollBar::kDragging);
  for (int x : {150, 151, 200, 330, 371, 380, 500, 2, -40, 120}) {
    mouse.Move(Track(x));
    // The thumb snaps to values: the pressed point trails the pointer by
    // less than one value's pixels.
    const int grabbed = bar.ThumbPosition() + 5;
    // Rounded up, 363 / 10 gives 37 pixels per value, the furthest the grip may trail behind the
    // pointer.
    const int step = (bar.ThumbTravel() + bar.Maximum() - 1) / bar.Maximum();
    // Beyond these limits the thumb stops at an end while the pointer moves on, so the distance
    // check does not apply.
    if (x >= 5 && x <= bar.ThumbTravel() + 5) {
      EXPECT_LE(grabbed, x) << x;
      EXPECT_LE(x - grabbed, step) << "within one value of the pointer at " << x;
    }
  }
  EXPECT_EQ(owner.Take(), (Log{"scroll 4", "scroll 5", "scroll 8", "scroll 10", "scroll 0", "scroll 3"}))
      << "changes only";
  mouse.Up(Track(120));
  EXPECT_EQ(owner.Take(), Log{"scroll 3"}) << "the release always reports";
  EXPECT_EQ(bar.CurrentMode(), ScrollBar::kIdle);
}

TEST_F(ScrollBarTest, ClickBesideTheThumbPagesAndRepeatsWhileBeyondIt) {
  Show(3);
  mouse.Down(Track(20));
  EXPECT_EQ(bar.CurrentMode(), ScrollBar::kPagingBack);
  mouse.Up(Track(20));
  EXPECT_EQ(owner.Take(), (Log{"scroll 0", "scroll 0"})) << "less than a page: to 0";

  // Starting from 0, pages of 4 give 4, 8 and then 10 instead of 12. At 10 the thumb lies at 363,
  // right of the pointer at 351, and paging must stop there rather than turn back.
  mouse.Down(Track(350));
  EXPECT_EQ(owner.Take(), Log{"scroll 4"});
  mouse.Move(Track(351));  // moves do not page
  AdvanceMs(300);
  mouse.Repeat(bar);
  EXPECT_TRUE(owner.Take().empty()) << "before 20 ticks";
  AdvanceMs(100);
  mouse.Repeat(bar);
  EXPECT_EQ(owner.Take(), Log{"scroll 8"});
  AdvanceMs(400);
  mouse.Repeat(bar);
  EXPECT_EQ(owner.Take(), Log{"scroll 10"}) << "a page stops at the largest value";
  AdvanceMs(400);
  mouse.Repeat(bar);
  EXPECT_TRUE(owner.Take().empty()) << "the thumb passed the pointer";
  mouse.Up(Track(351));
  EXPECT_EQ(owner.Take(), Log{"scroll 10"});
}

// The two ends differ: a click on the left arrow at 0 reports nothing, while one on the right
// arrow at the largest value reports that value again.
TEST_F(ScrollBarTest, ArrowsStepByOneAndRepeatWhileHeld) {
  const PackedPoint left{kOuter.x + 4, 55}, right{11 + 410 - 12, 55};
  mouse.Click(left);
  EXPECT_TRUE(owner.Take().empty()) << "nothing below 0";

  mouse.Down(right, kModShift);
  EXPECT_EQ(owner.Take(), Log{"scroll 1"});
  EXPECT_EQ(wtest::Drawn(bar.RightArrow()), Log{"image 10020 at -48,0"}) << "pressed";
  const struct {
    uint64_t ms;
    bool steps;
  } ticks[] = {{250, false}, {250, true}, {250, true}, {250, true}};
  // The first repeat is still not due after 250 ms but comes by 500 ms; after that each further
  // 250 ms brings one. With the step of the press itself the value reaches 1 + 3 = 4.
  for (const auto& t : ticks) {
    AdvanceMs(t.ms);
    mouse.Repeat(bar.RightArrow());
    EXPECT_EQ(owner.Take().size(), t.steps ? 1u : 0u) << "at tick " << Ticks();
  }
  mouse.Up(right);
  EXPECT_EQ(bar.Value(), 4);
  EXPECT_FALSE(Button::IsPressedLook(bar.RightArrow().State()));

  Show(10);
  mouse.Click(right);
  mouse.Click(left);
  EXPECT_EQ(owner.Take(), (Log{"scroll 10", "scroll 9"})) << "the largest value is reported again";
  EXPECT_EQ(wtest::Drawn(bar.LeftArrow()), Log{"image 10020 at 0,0"});
}

// Covers both divisors that can become 0: the largest value, when everything is visible, and the
// thumb's travel, when the track is no wider than the thumb.
TEST_F(ScrollBarTest, NothingToScrollDividesByNothing) {
  Show(5);
  mouse.Down(Track(bar.ThumbPosition() + 2));
  bar.SetRange(41 * kVisible, 0, 4);  // the layout changed under the held thumb
  mouse.Move(Track(250));
  mouse.Move(Track(251));
  mouse.Up(Track(251));
  EXPECT_EQ(owner.Take(), (Log{"scroll 0", "scroll 0"}));
  EXPECT_EQ(bar.ThumbPosition(), 0);

  mouse.Click(Track(200));
  mouse.Click({11 + 410 - 12, 55});
  mouse.Click({kOuter.x + 4, 55});
  EXPECT_EQ(owner.Take(), (Log{"scroll 0", "scroll 0", "scroll 0"}));

  // A negative largest value, from more visible than existing inputs, counts as 0.
  bar.SetRange(41 * kVisible, -3, 4);
  EXPECT_EQ(bar.Maximum(), 0);
  bar.SetSize({10, 16});  // narrower than the thumb: nowhere to travel
  bar.SetRange(41 * kVisible, 10, 4);
  mouse.Down(Track(3));
  mouse.Move(Track(9));
  mouse.Up(Track(9));
  EXPECT_EQ(owner.Take(), Log{"scroll 0"});
}

// At 10 the thumb starts at 363 and ends at 363 + 16 = 379, exactly the width of the track. A
// press on its middle must start a drag, which yields only the report of the release; paging would
// add another.
TEST_F(ScrollBarTest, ThumbAtTheFarEndIsDrawnWhereItIsTaken) {
  for (int32_t value : {9, 10}) {
    Show(value);
    const int thumb = bar.ThumbPosition();
    EXPECT_LE(thumb + ScrollBar::kThumbWidth, kWidth) << "inside the control at " << value;
    EXPECT_EQ(wtest::Drawn(bar), (Log{"image 10034 at 0,0", "image 10037 at " + std::to_string(thumb) + ",0"}));
    mouse.Down(Track(thumb + 8));
    EXPECT_EQ(bar.CurrentMode(), ScrollBar::kDragging) << value;
    mouse.Up(Track(thumb + 8));
    EXPECT_EQ(owner.Take(), Log{"scroll " + std::to_string(value)}) << "taken, not paged";
  }
  bar.SetThumbShown(false);
  EXPECT_EQ(wtest::Drawn(bar), Log{"image 10034 at 0,0"});
}

}  // namespace
