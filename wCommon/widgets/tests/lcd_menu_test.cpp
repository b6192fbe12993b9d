/*
 * Checks how help texts reach a five-line display and how a menu bar passes commands to its
 * handlers. Panels send their help to the display when the pointer enters them; the display keeps
 * texts and a mask of shown lines, and puts off drawing until the pointer has settled. Time moves
 * only through AdvanceMs, and a delayed draw happens in IdleTree, so tests call the two in that
 * order. The menu handlers write each question into a shared log, which makes the order of calls
 * visible.
 */
#include <gtest/gtest.h>

#include <set>

#include "InputLabel.h"
#include "LCDDisplay.h"
#include "MenuBar.h"
#include "widget_test_util.h"

namespace {

using wtest::Log;

// A display that counts its draws.
class CountingLcd : public LCDDisplay {
 public:
  using LCDDisplay::LCDDisplay;
  int draws = 0;
  void Draw(GraphicContext& gc) override {
    ++draws;
    LCDDisplay::Draw(gc);
  }
};

class LcdTest : public wtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    lcd.SetPosition({0, 0});
    lcd.SetSize({300, 79});
    // Both panels write to the same display, so entering one has to replace the lines left by the
    // other.
    for (wtest::Panel* c : {&a, &b}) c->SetSink(&lcd);
    a.SetFlyOverText(2, 514);
    b.SetFlyOverText(1, 507);
    b.SetFlyOverText(4, 511);
    root.SetHost(&host);
  }
  static void Say(LCDClient& display, const char* text, uint32_t mask) {
    CFString* s = text ? CFString::Create(text) : nullptr;
    // The string is released as soon as SetText returns, yet the tests read and draw the text
    // afterwards, so the display cannot depend on the caller's hold.
    display.SetText(s, mask);
    CFString::Release(s);
  }
  std::string Lines() const {
    std::string shown;
    for (int i = 0; i < LCDDisplay::kLines; ++i)
      shown += std::string(i ? "|" : "") + (lcd.ShownLines() & (1u << i) ? lcd.LineText(i) : "-");
    return shown;
  }

  wtest::WidgetHost host{400, 200};
  wtest::Panel root{nullptr, {0, 0}, {400, 200}};
  wtest::Mouse mouse{root};
  CountingLcd lcd{&root};
  wtest::Panel a{&root, {10, 100}, {30, 30}};
  wtest::Panel b{&root, {50, 100}, {30, 30}};
};

// A mask with one bit shows that line and, unless the string is null, sets its text. An empty
// string is still a text and blanks the line. Mask 5 covers two lines, so "Solo" is not stored:
// the first line reappears as "Bus 1" and the third as empty.
TEST_F(LcdTest, MasksShowAndSetLines) {
  const struct {
    const char* text;  // null: a string without text
    uint32_t mask;
    const char* lines;
  } steps[] = {
      {"Bus 1", 1, "Bus 1|-|-|-|-"},
      {"Mute", 2, "Bus 1|Mute|-|-|-"},
      {"", 2, "Bus 1||-|-|-"},
      {"", 0, "-|-|-|-|-"},         // hidden, texts kept
      {"Solo", 5, "Bus 1|-||-|-"},  // a combined mask only adds
      {nullptr, 8, "Bus 1|-||Mute|-"},
      {nullptr, 8, "Bus 1|-||Mute|-"},
      {"Five", 16, "Bus 1|-||Mute|Five"},
  };
  // Leaves a text in the fourth line and hides it, so that the null steps with mask 8 can show
  // that hiding kept it.
  Say(lcd, "Mute", 8);
  Say(lcd, nullptr, 0);
  for (const auto& s : steps) {
    Say(lcd, s.text, s.mask);
    EXPECT_EQ(Lines(), s.lines) << (s.text ? s.text : "null") << " mask " << s.mask;
  }
  EXPECT_FALSE(lcd.RedrawPending()) << "texts alone ask for no redraw";
}

TEST_F(LcdTest, SweepingTheMouseDrawsOnceAfterItSettles) {
  mouse.Move({20, 110});  // into a
  EXPECT_TRUE(lcd.RedrawPending());
  const int64_t firstDue = lcd.RedrawDue();
  AdvanceMs(100);
  // At 6 ticks per 100 ms the second move comes before the first delay of 15 ticks is over. It
  // restarts the delay, so passing over several controls costs one draw.
  mouse.Move({60, 110});  // into b: the due time moves on
  EXPECT_GT(lcd.RedrawDue(), firstDue);
  EXPECT_EQ(Lines(), "Input scroll: scroll console inputs|-|Bus Select: select bus to view and edit|-|-");

  b.SetFlyOverText(2, 518);  // b's help changes before the display is drawn
  // After 200 ms only 12 ticks have passed and nothing is drawn; at 300 ms it is 18 and the draw
  // happens. The last round shows that no second draw follows.
  for (uint64_t ms : {100, 100, 100, 100}) {
    AdvanceMs(ms);
    root.IdleTree();
  }
  EXPECT_EQ(lcd.draws, 1) << "due 15 ticks after the last change: at 300 ms, once";
  EXPECT_FALSE(lcd.RedrawPending());
  EXPECT_EQ(Lines(),
            "Input scroll: scroll console inputs|Double-click: set bus name|Bus Select: select bus to view and "
            "edit|-|-")
      << "the hovered control shown afresh";

  // The pointer on the display itself blanks it.
  mouse.Move({5, 5});
  EXPECT_EQ(Lines(), "-|-|-|-|-");
  AdvanceMs(200);
  root.IdleTree();
  EXPECT_EQ(lcd.draws, 1);
  AdvanceMs(100);
  root.IdleTree();
  EXPECT_EQ(lcd.draws, 2);
}

TEST_F(LcdTest, DrawsTheShownLinesOverTheGlass) {
  Say(lcd, "DORVEL STATE", 1);
  Say(lcd, "Mute", 2);
  Say(lcd, "hidden", 4);
  Say(lcd, "Five", 16);
  Say(lcd, nullptr, 0);
  Say(lcd, nullptr, 1 | 2 | 16);
  lcd.RequestRedraw();
  // Lines are 9 pixels apart starting at 18, so the fifth is at 18 + 4 * 9 = 54. A hidden line
  // keeps its place and the others do not move up.
  EXPECT_EQ(wtest::Drawn(lcd), (Log{"image 10006 at 0,0", "font", "text 'DORVEL STATE' at 20,18 rgb 255,255,0",
                                    "text 'Mute' at 20,27 rgb 0,255,0", "text 'Five' at 27,54 rgb 0,255,0"}));
  EXPECT_FALSE(lcd.RedrawPending());
}

// A menu handler that owns a set of ids and logs what it is asked.
class Handler : public MB_Menu {
 public:
  Handler(Log& log, std::string name, std::set<UINT> ids, bool handles = true)
      : log_(log), name_(std::move(name)), ids_(std::move(ids)), handles_(handles) {}
  void Rebuild() override {}
  bool Contains(UINT id) const override {
    // Logging works in a const method because log_ is a reference; the log must outlive the
    // handler.
    log_.push_back(name_ + " contains " + std::to_string(id));
    return ids_.count(id) > 0;
  }
  bool OnCommand(UINT id) override {
    log_.push_back(name_ + " command " + std::to_string(id));
    return handles_ && ids_.count(id) > 0;
  }

 private:
  Log& log_;
  std::string name_;
  std::set<UINT> ids_;
  bool handles_;
};

TEST(MenuBarTest, HandlersAreAskedInOrderAndTheFirstAnswerWins) {
  Log log;
  CMenu windowMenu;
  MenuBar bar(&windowMenu);
  Handler devices(log, "devices", {20012, 20013});
  Handler phones(log, "phones", {20000, 20012}, false);
  Handler surfaces(log, "surfaces", {20012, 30000});
  bar.AddHandler(&devices);
  bar.AddHandler(&phones);
  // Adding a handler twice keeps its first place and does not add it again, so it is asked once
  // per command.
  bar.AddHandler(&devices);
  bar.AddHandler(&surfaces);
  EXPECT_EQ(bar.Handlers().size(), 3u);
  EXPECT_EQ(bar.WindowMenu(), &windowMenu);

  EXPECT_TRUE(bar.OnCommand(20012));
  EXPECT_EQ(log, Log{"devices command 20012"});
  log.clear();
  EXPECT_TRUE(bar.OnCommand(30000));
  EXPECT_EQ(log, (Log{"devices command 30000", "phones command 30000", "surfaces command 30000"}));
  log.clear();
  // Owning an id is not enough to end the search: after phones declines, surfaces is asked too.
  // IsEnabled goes by Contains instead, so the same id counts as enabled.
  EXPECT_FALSE(bar.OnCommand(20000)) << "phones owns it but declines";
  EXPECT_EQ(log.size(), 3u);
  log.clear();

  EXPECT_TRUE(bar.IsEnabled(20000));
  EXPECT_EQ(log, (Log{"devices contains 20000", "phones contains 20000"}));
  EXPECT_FALSE(bar.IsEnabled(1));
}

// The label ignores the size it is given and draws nothing, although it has a caption.
TEST_F(LcdTest, InputLabelStaysAnInertZeroSizedLabel) {
  InputLabel label(&root, &lcd, &a);
  label.SetPosition({5, 5});
  label.SetSize({40, 14});
  EXPECT_EQ(label.Size(), (PackedSize{0, 0}));
  EXPECT_STREQ(label.Caption()->Text(), "DUDE");
  EXPECT_EQ(label.First(), &lcd);
  EXPECT_TRUE(wtest::Drawn(label).empty());
}

}  // namespace
