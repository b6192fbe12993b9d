/*
 * Drives rotary knobs and a popup button with synthetic pointer events and checks what their owner
 * hears, what they draw and which help lines reach the display. Each fixture builds a host, a
 * recording owner, a root panel and a mouse that sends its events through that root. A knob only
 * reports the value it asks for; its own value stays as it was until the owner or the test sets
 * it. The pan and trim knobs share one position, so a test hides one before it presses the other.
 * Take() is called between steps so that reports from one step do not leak into the next.
 */
#include <gtest/gtest.h>

#include "LCDDisplay.h"
#include "PanKnob.h"
#include "TrimKnob.h"
#include "UnavailableHelp.h"
#include "widget_test_util.h"
#include "zelq/automation.h"
#include "zelq/display.h"

namespace ui = zelq::automation;

namespace {

using wtest::Log;

constexpr PackedPoint kKnobAt{50, 20};
constexpr PackedPoint kGrab{60, 30};  // local (10, 10)

class KnobsTest : public wtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    pan.SetPosition(kKnobAt);
    pan.SetSize({35, 35});
    trim.SetPosition(kKnobAt);
    trim.SetSize({28, 28});
    root.SetHost(&host);
  }

  // Presses the knob, moves the pointer by (dx, dy) and releases; what the
  // owner heard.
  Log Drag(LEDPot& knob, int dx, int dy, int32_t mods = 0) {
    // Only this knob is made visible here, so the caller must have hidden the other one first.
    // Unless the owner echoes values back, the knob still holds its old value afterwards.
    knob.SetVisible(true);
    mouse.Down(kGrab, mods);
    // The sums are int while the point holds 16-bit coordinates, and a narrowing conversion inside
    // braces would not compile without the casts.
    mouse.Move({static_cast<int16_t>(kGrab.x + dx), static_cast<int16_t>(kGrab.y + dy)}, mods);
    mouse.Up(kGrab, mods);
    return owner.Take();
  }

  // Declaration order matters: the knobs are given pointers to root and owner, so those must be
  // constructed before them and destroyed after them.
  wtest::WidgetHost host{200, 100};
  wtest::Owner owner;
  wtest::Panel root{nullptr, {0, 0}, {200, 100}};
  wtest::Mouse mouse{root};
  // One of them is hidden at a time, so that presses reach the other.
  PanKnob pan{&root, &owner};
  TrimKnob trim{&root, &owner};
};

// A turn asks for start + dx - dy, limited to the knob's range: pan from -5 moved 3 down gives -8,
// while trim from 70 moved 20 left would be 50 and stops at 64. The cases around 0 matter because
// a value rounded toward zero would lose a step on the negative side.
TEST_F(KnobsTest, DragTurnsByOneUnitPerPixelInBothSignsAndDirections) {
  const struct {
    bool isPan;
    int32_t start;
    int dx, dy;
    // A turn against the end of the range is still reported, with the unchanged value, as for pan
    // at 64. Only a move whose dx and dy cancel out, such as 2 and 2, leaves the owner without a
    // report.
    const char* heard;  // empty: nothing
  } cases[] = {
      {true, 0, 1, 0, "knob 1 mod 0"},      {true, 0, -1, 0, "knob -1 mod 0"},   {true, -1, 1, 0, "knob 0 mod 0"},
      {true, -3, 1, 0, "knob -2 mod 0"},    {true, -3, -1, 0, "knob -4 mod 0"},  {true, -5, 0, 3, "knob -8 mod 0"},
      {true, 5, 0, -2, "knob 7 mod 0"},     {true, -2, 0, -1, "knob -1 mod 0"},  {true, 63, 5, 0, "knob 64 mod 0"},
      {true, 64, 1, 0, "knob 64 mod 0"},    {true, -64, 0, 1, "knob -64 mod 0"}, {true, 10, 2, 2, ""},
      {false, 64, 10, 0, "knob 74 mod 0"},  {false, 100, 0, 1, "knob 99 mod 0"}, {false, 255, 0, -1, "knob 255 mod 0"},
      {false, 70, -20, 0, "knob 64 mod 0"},
  };
  for (const auto& c : cases) {
    LEDPot& knob = c.isPan ? static_cast<LEDPot&>(pan) : trim;
    (c.isPan ? static_cast<LEDPot&>(trim) : pan).SetVisible(false);
    // The start value is set without flagging a change, and the assertion after it makes sure that
    // the start lies inside the range and was not limited.
    knob.SetValue(c.start, false);
    ASSERT_EQ(knob.RoundedValue(), c.start);
    host.cursor.clear();
    const std::string label = (c.isPan ? "pan " : "trim ") + std::to_string(c.start) + " by " + std::to_string(c.dx) +
                              "," + std::to_string(c.dy);
    EXPECT_EQ(Drag(knob, c.dx, c.dy), *c.heard ? Log{c.heard} : Log{}) << label;
    // The pointer goes back to the press point after a turn, and only then.
    EXPECT_EQ(host.cursor, *c.heard ? std::vector<PackedPoint>{kGrab} : std::vector<PackedPoint>{}) << label;
  }
}

// Repeats the same one-pixel move, which counts anew each time because distance is measured from
// the press point. The reports add up only because the owner echoes each one into the knob;
// without echoKnob every left step would report -1.
TEST_F(KnobsTest, SmallStepsLeftOfCentreKeepGoing) {
  trim.SetVisible(false);
  owner.echoKnob = &pan;
  mouse.Down(kGrab);
  for (int i = 0; i < 5; ++i) mouse.Move({kGrab.x - 1, kGrab.y});  // the pointer is put back each time
  // Seven steps right from -5 end at 2, passing 0 without skipping or repeating a value.
  for (int i = 0; i < 7; ++i) mouse.Move({kGrab.x + 1, kGrab.y});
  mouse.Up(kGrab);
  EXPECT_EQ(owner.Take(),
            (Log{"knob -1 mod 0", "knob -2 mod 0", "knob -3 mod 0", "knob -4 mod 0", "knob -5 mod 0", "knob -4 mod 0",
                 "knob -3 mod 0", "knob -2 mod 0", "knob -1 mod 0", "knob 0 mod 0", "knob 1 mod 0", "knob 2 mod 0"}));
  EXPECT_EQ(pan.RoundedValue(), 2);
}

// The range is spread linearly over cells 2 to 30, so 0 in -64..64 lies halfway at 2 + 64 * 28 /
// 128 = 16. Values outside are limited first: 100 becomes 64 and takes the last cell.
TEST_F(KnobsTest, ValuesTakeTheirCellAndRoundHalfUp) {
  const struct {
    double min, max;
    int32_t set;
    double value, cell;
  } cases[] = {
      {-64, 64, -64, -64, 2}, {-64, 64, 0, 0, 16}, {-64, 64, 64, 64, 30},
      {-64, 64, 100, 64, 30}, {64, 255, 0, 64, 2}, {64, 255, 255, 255, 30},
  };
  for (const auto& c : cases) {
    LEDPot knob(nullptr, nullptr, 10007, 0, c.min, c.max);
    knob.SetValue(c.set, false);
    EXPECT_DOUBLE_EQ(knob.Value(), c.value) << c.set;
    EXPECT_DOUBLE_EQ(knob.Cell(), c.cell) << c.set;
  }
  // Halves go toward the larger number on both sides of 0, so -2.5 gives -2 and 2.5 gives 3.
  // Rounding halves away from zero would give -3 for the first.
  for (const auto& [x, rounded] : std::vector<std::pair<double, int32_t>>{
           {-3, -3}, {-2.5, -2}, {-2.6, -3}, {-0.5, 0}, {-0.4, 0}, {2.5, 3}, {2.4, 2}})
    EXPECT_EQ(LEDPot::Round(x), rounded) << x;

  // One unit up from below 0 is a change; the same value is none.
  pan.SetValue(-3, false);
  pan.SetValue(-2, false);
  EXPECT_EQ(pan.RoundedValue(), -2);
  trim.ShowFlyOver();  // no sink: only forgets the change
  // With false as second argument a new value leaves the change flag alone. With true the flag is
  // raised only if the value really differs, so the repeated 100 does not raise it and 101 does.
  trim.SetValue(100, false);
  trim.SetValue(100, true);
  EXPECT_FALSE(trim.Changed());
  trim.SetValue(101, true);
  EXPECT_TRUE(trim.Changed());
}

// A double-click asks the owner for the knob's reset value, which is 0 for pan and 64, the low end
// of its range, for trim. The value itself does not move until the owner answers.
TEST_F(KnobsTest, DoubleClickResetsThroughTheOwner) {
  trim.SetVisible(false);
  pan.SetValue(-20, false);
  mouse.Click(kGrab, kModShift);
  // Drops anything the single click reported, so that the next check sees the double-click alone.
  owner.Take();
  mouse.DoubleClick(kGrab, kModShift);
  EXPECT_EQ(owner.Take(), Log{"knob 0 mod 1"}) << "the modifiers of the last press";
  EXPECT_EQ(pan.RoundedValue(), -20) << "the knob waits for its owner";

  pan.SetVisible(false);
  trim.SetVisible(true);
  trim.SetValue(200, false);
  mouse.DoubleClick(kGrab);
  EXPECT_EQ(owner.Take(), Log{"knob 64 mod 0"});

  // An unavailable knob must ignore the double-click and must not leave the mouse marked as held.
  trim.SetAvailable(false);
  mouse.DoubleClick(kGrab);
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_TRUE(MouseHoldOff::Released());
}

// With space held, five pixels make one unit and the remainder is cut off toward zero: 9 up gives
// one unit, from 100 to 101, and 4 gives none. The reported modifiers are bits, so space with
// shift arrives as 4 + 1 = 5.
TEST_F(KnobsTest, SpaceBarMakesTheTrimKnobFine) {
  pan.SetVisible(false);
  const struct {
    int dy;
    int32_t mods;
    const char* heard;
  } cases[] = {
      {4, kModSpace, ""},
      {5, kModSpace, "knob 99 mod 4"},
      {-9, kModSpace, "knob 101 mod 4"},
      {10, kModSpace | kModShift, "knob 98 mod 5"},
      {4, 0, "knob 96 mod 0"},
  };
  for (const auto& c : cases) {
    trim.SetValue(100, false);
    host.cursor.clear();
    EXPECT_EQ(Drag(trim, 0, c.dy, c.mods), *c.heard ? Log{c.heard} : Log{}) << c.dy << " mods " << c.mods;
    EXPECT_EQ(host.cursor.size(), *c.heard ? 1u : 0u) << "a move too small stays where it is";
  }
  // The pan knob has no fine mode.
  trim.SetVisible(false);
  pan.SetVisible(true);
  EXPECT_EQ(Drag(pan, 1, 0, kModSpace), Log{"knob 1 mod 4"});
}

// Since no turn happens during the first four moves, the pointer is not put back and the distance
// grows from the press point up to 5. Summing the separate offsets, 1 + 2 + 3 + 4 + 5 = 15, would
// wrongly give three units.
TEST_F(KnobsTest, FiveSmallSpaceMovesMakeOneUnit) {
  pan.SetVisible(false);
  trim.SetValue(100, false);
  mouse.Down(kGrab, kModSpace);
  for (int dy = 1; dy <= 5; ++dy) mouse.Move({kGrab.x, static_cast<int16_t>(kGrab.y + dy)}, kModSpace);
  mouse.Up(kGrab, kModSpace);
  EXPECT_EQ(owner.Take(), Log{"knob 99 mod 4"});
}

// Hiding the pointer lowers a counter, so each hide needs exactly one matching show. The test
// compares with the value found at the start rather than with a fixed number, as the counter need
// not begin at 0.
TEST_F(KnobsTest, PointerHiddenWhileHeldAndCounterBackWhereItStarted) {
  trim.SetVisible(false);
  const int start = CursorCounter();
  mouse.Down(kGrab);
  EXPECT_EQ(CursorCounter(), start - 1);
  EXPECT_FALSE(MouseHoldOff::Released()) << "held: the mixer state is not read";
  mouse.Move({kGrab.x + 3, kGrab.y});
  mouse.Up(kGrab);
  EXPECT_EQ(CursorCounter(), start);
  EXPECT_TRUE(MouseHoldOff::Released());
  EXPECT_EQ(owner.Take(), Log{"knob 3 mod 0"});

  // An unavailable knob neither hides nor shows the pointer.
  pan.SetAvailable(false);
  mouse.Down(kGrab);
  EXPECT_EQ(CursorCounter(), start);
  mouse.Move({kGrab.x + 3, kGrab.y});
  mouse.Up(kGrab);
  EXPECT_EQ(CursorCounter(), start);
  EXPECT_TRUE(owner.Take().empty());
  pan.SetAvailable(true);

  // A knob that goes while held gives the pointer back.
  {
    // The knob is destroyed at the end of this block while the button is still down. No release
    // will reach it, so its destruction has to restore the counter.
    PanKnob held(&root, &owner);
    held.SetPosition({150, 20});
    held.SetSize({35, 35});
    mouse.Down({160, 30});
    EXPECT_EQ(CursorCounter(), start - 1);
  }
  EXPECT_EQ(CursorCounter(), start);
}

// The images are sheets of cells, eight to a row, and the negative offsets shift the wanted cell
// into view. Pan cells are 35 pixels wide and high: cell 30 is row 3, column 6, hence -210,-105.
// Trim cells are 28 wide, so cell 2 lies at -56.
TEST_F(KnobsTest, KnobsDrawTheirCell) {
  pan.SetValue(0, false);  // cell 16: row 2, column 0
  EXPECT_EQ(wtest::Drawn(pan), Log{"image 10007 at 0,-70"});
  pan.SetValue(64, false);  // cell 30
  EXPECT_EQ(wtest::Drawn(pan), Log{"image 10007 at -210,-105"});
  trim.SetValue(64, false);  // cell 2
  EXPECT_EQ(wtest::Drawn(trim),
            (Log{"image 10094 at -4,-2", "image " + std::to_string(ImageKey(10000, 10072)) + " at -56,0"}));
}

// Adds a display as the trim knob's sink and a range of 0 to 24 dB. The display sits below the
// knobs, so hovering a knob does not also hover the display.
class TrimHelpTest : public KnobsTest {
 protected:
  void SetUp() override {
    KnobsTest::SetUp();
    pan.SetVisible(false);
    lcd.SetPosition({0, 60});
    lcd.SetSize({100, 40});
    trim.SetSink(&lcd);
    trim.SetDbRange(0, 24);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // A hidden line reads "-", which keeps it apart from a line that is shown but empty.
    for (int i = 0; i < LCDDisplay::kLines; ++i) lines.push_back(lcd.ShownLines() & (1u << i) ? lcd.LineText(i) : "-");
    return lines;
  }
  LCDDisplay lcd{&root};
};

// The level is the knob's share of its travel times the dB range: (160 - 64) / (255 - 64) * 24 is
// about 12.06 and is shown as +12. Hovering also fills the modifier lines and forgets any pending
// change.
TEST_F(TrimHelpTest, HoveredShowsTheLevelAndTheModifierLines) {
  trim.SetValue(160, false);  // 96 of 191 positions of 24 dB
  mouse.Move({kKnobAt.x + 5, kKnobAt.y + 5});
  EXPECT_TRUE(trim.IsHovered());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Anlg 1", "Trim: boost input signal Level = +12 dB",
                                               "With shift: apply to all inputs", "With Ctrl: apply to stereo pair",
                                               "With Option - Suppress mouse sensitivity"}));
  EXPECT_FALSE(lcd.RedrawPending()) << "drawn at once";
  EXPECT_FALSE(trim.Changed());

  // With a range up to 53 dB the shift line names inputs 1-4 instead of all inputs, so the help
  // depends on the range as well as on the value.
  trim.SetDbRange(0, 53);
  trim.SetValue(255, false);
  trim.ShowFlyOver();
  EXPECT_EQ(Lines()[1], "Trim: boost input signal Level = +53 dB");
  EXPECT_EQ(Lines()[2], "With Shift: apply to analog inputs 1-4");
}

// Without hovering, ShowFlyOver speaks only if a change is pending, and showing it clears the
// flag. All five lines are then taken over, mask 31, with the modifier lines left empty.
TEST_F(TrimHelpTest, AChangeFromElsewhereShowsUntilTheDelayedRedraw) {
  trim.SetValue(64, false);
  EXPECT_TRUE(trim.Changed()) << "from construction";
  trim.ShowFlyOver();
  EXPECT_EQ(lcd.ShownLines(), 31u);
  ASSERT_FALSE(trim.Changed());
  lcd.ShowFlyOver();
  EXPECT_EQ(lcd.ShownLines(), 0u);

  trim.SetValue(255, true);
  const int updates = host.updates;
  trim.ShowFlyOver();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Anlg 1", "Trim: boost input signal Level = +24 dB", "", "", ""}));
  EXPECT_GT(host.updates, updates) << "drawn at once";
  EXPECT_TRUE(lcd.RedrawPending()) << "and the hovered control's help comes back later";
  EXPECT_FALSE(trim.Changed());

  // Unchanged and not hovered, or hidden: nothing.
  lcd.SetText(nullptr, 0);
  trim.ShowFlyOver();
  // A hidden knob shows nothing but keeps its change flag, so the change is not lost.
  trim.SetValue(100, true);
  trim.SetVisible(false);
  trim.ShowFlyOver();
  EXPECT_EQ(lcd.ShownLines(), 0u);
  EXPECT_TRUE(trim.Changed());
  // An unavailable knob shows a change only while hovered.
  trim.SetVisible(true);
  trim.SetAvailable(false);
  trim.ShowFlyOver();
  EXPECT_EQ(lcd.ShownLines(), 0u);
}

TEST_F(TrimHelpTest, UnavailablePanKnobSaysSo) {
  trim.SetVisible(false);
  pan.SetVisible(true);
  pan.SetSink(&lcd);
  // The first argument is a line mask, not an index: 2 is bit 1 and so selects the second line.
  pan.SetFlyOverText(2, 514);
  pan.ShowFlyOver();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"-", "Mute: mute input for bus", "-", "-", "-"}));
  // Losing availability replaces the knob's own help: the notice takes the first line and the
  // earlier text on the second is hidden.
  pan.SetAvailable(false);
  pan.ShowFlyOver();
  EXPECT_EQ(Lines(), (std::vector<std::string>{kNotEnoughDspText, "-", "-", "-", "-"}));
  EXPECT_TRUE(lcd.RedrawPending());
}

// Runs the popup against a real owner window on a headless display. The button fills and shows its
// menu only inside the owner's onPopup callback, which stores each ShowMenu result in chosen.
class PopupTest : public wtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    WNDCLASSA c{};
    // When an earlier test in the same process has registered the class, this call fails and the
    // first registration goes on serving, so the result is not checked.
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "WidgetOwner";
    RegisterClassA(&c);
    host.window = CreateWindowExA(0, "WidgetOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    host.origin = {100, 80};
    popup.Setup(nullptr, {20, 30}, 82);
    root.SetHost(&host);
    owner.onPopup = [this](PopupBtn& b) {
      for (const char* item : {"Disabled", "Out 1-2", "Out 3-4"}) {
        // The caller releases its string right after appending it, while the menu still has to
        // show the text later.
        CFString* text = CFString::Create(item);
        b.AppendItem(text, std::string(item) == "Out 1-2");
        CFString::Release(text);
      }
      chosen.push_back(b.ShowMenu());
    };
  }
  void TearDown() override {
    DestroyWindow(host.window);
    WidgetTest::TearDown();
  }

  wtest::WidgetHost host{300, 200};
  wtest::Owner owner;
  wtest::Panel root{nullptr, {0, 0}, {300, 200}};
  wtest::Mouse mouse{root};
  PopupBtn popup{&root, &owner};
  std::vector<int32_t> chosen;
};

// Item ids count from 1 while ShowMenu returns an index from 0, so the answer 3 comes back as 2.
// Dismissing the menu answers 0 and gives the checked item, "Out 1-2", at index 1.
TEST_F(PopupTest, ClickShowsTheClientsMenuAtTheButton) {
  EXPECT_EQ(popup.Size(), (PackedSize{82, 12}));
  EXPECT_EQ(popup.CaptionBox().right, 68) << "the caption stays clear of the arrow";
  std::vector<ui::Modal> menus;
  RECT placed{};
  INT_PTR answer = 3;
  // Answers each menu in place of a user. The window rectangle must be read here, while the menu
  // is open; answer is captured by reference, so changing it between clicks steers the next reply.
  ui::Session session([&](const ui::Modal& m) {
    menus.push_back(m);
    GetWindowRect(m.window, &placed);
    return ui::Reply::Answer(answer);
  });

  EXPECT_EQ(mouse.Down({25, 35}), &popup);
  EXPECT_FALSE(popup.IsTracking()) << "the press is declined";
  EXPECT_FALSE(host.timers.count(popup.TimerId()));
  EXPECT_EQ(host.released, 1);
  answer = 0;  // dismissed: the current choice again
  mouse.Down({25, 35});
  EXPECT_EQ(chosen, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(owner.Take(), (Log{"popup", "popup"}));
  EXPECT_EQ(popup.ItemCount(), 0) << "the menu lives only for the click";

  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].kind, ui::ModalKind::kPopupMenu);
  EXPECT_EQ(menus[0].owner, host.window);
  ASSERT_EQ(menus[0].items.size(), 3u);
  EXPECT_EQ(menus[0].items[2].text, "Out 3-4");
  EXPECT_EQ(menus[0].items[2].id, 3);
  EXPECT_TRUE(menus[0].items[1].flags & MF_CHECKED);
  // Screen position is the host's origin plus the button's own: 100 + 20 across and 80 + 30 down.
  EXPECT_EQ(placed.left, 120);
  EXPECT_EQ(placed.top, 110);

  // Outside a click there is no menu to show.
  EXPECT_EQ(popup.ShowMenu(), 0);
}

// The client adds an item before it throws, so there is something to clean up. The exception must
// reach the caller of the press, and the half-built menu must be gone by then.
TEST_F(PopupTest, AFailingClientLeavesNoMenuBehind) {
  owner.onPopup = [](PopupBtn& b) {
    b.AppendItem(nullptr, true);
    throw std::runtime_error("client failed");
  };
  EXPECT_THROW(mouse.Down({25, 35}), std::runtime_error);
  EXPECT_EQ(popup.ItemCount(), 0);
}

TEST_F(PopupTest, DrawsFieldCaptionAndArrow) {
  CFString* text = CFString::Create("Out 1-2");
  popup.SetCaption(text);
  CFString::Release(text);
  EXPECT_EQ(wtest::Drawn(popup),
            (Log{"font", "image 10040 at 0,0", "text 'Out 1-2' at 16,0 rgb 255,255,255", "image 10039 at 68,0"}));
}

}  // namespace
