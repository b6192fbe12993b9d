// The talkback panel over the fake mixer: placing, the driver's states on
// the buttons, the held buttons with the space-bar latch, and the link.
#include <functional>

#include "DriverFlags.h"
#include "DriverSession.h"
#include "FWMediator.h"
#include "FakeMixer.h"
#include "TalkbackConsole.h"
#include "TalkbackResources.h"
#include "widget_test_util.h"

namespace {

using wtest::Log;

// The fixture runs a real TalkbackConsole over a fake mixer. Tests may script the driver's states
// first, then call Build() before they touch the panel or the mouse.
class TalkbackConsoleTest : public wtest::WidgetTest {
 protected:
  // Button positions are in window coordinates too. With the panel at 20,10 the talkback button
  // covers x 33 to 81 and y 56 to 75, so the point 40,60 falls inside it. Moving kAt means moving
  // the three points as well.
  static constexpr PackedPoint kAt{20, 10};
  // Window points on each button.
  static constexpr PackedPoint kOnTalkback{40, 60};
  static constexpr PackedPoint kOnLink{92, 60};
  static constexpr PackedPoint kOnListenback{130, 60};

  void SetUp() override {
    WidgetTest::SetUp();
    // The flags are reset here and again in TearDown, so a flag raised in one test cannot satisfy
    // a check in the next.
    ResetDriverFlagsForTest();
    zelq::ResourceTables tables;
    AddTalkbackResources(tables);
    zelq::RegisterResources(tables);
    cache_->AddBitmap(static_cast<uint16_t>(kTalkbackPanelImage));
    driver_ = FakeBusDriver::Install();
    fake = std::make_unique<FakeMixer>(*driver_);
  }
  void TearDown() override {
    // The panel holds a reference to the model, so it goes first. The session ends while the fake
    // driver is still installed.
    panel.reset();
    model.reset();
    EndApiSession();
    driver_->Uninstall();
    ResetDriverFlagsForTest();
    WidgetTest::TearDown();
  }

  // States scripted on the fake before this call are the ones Setup shows. The log and the
  // switched flag are cleared last, so a test sees only what its own actions cause.
  TalkbackConsole& Build() {
    model = std::make_unique<FWMediator>();
    panel = std::make_unique<TalkbackConsole>(&root, *model);
    panel->Setup(nullptr, kAt);
    root.SetHost(&host);
    fake->ClearLog();
    ClearDriverFlags(kFlagTalkbackSwitched);
    return *panel;
  }

  std::unique_ptr<FakeMixer> fake;
  std::unique_ptr<FWMediator> model;
  wtest::WidgetHost host{300, 200};
  wtest::Panel root{nullptr, {0, 0}, {300, 200}};
  std::unique_ptr<TalkbackConsole> panel;
  wtest::Mouse mouse{root};

 private:
  std::shared_ptr<FakeBusDriver> driver_;
  BitmapCacheRef cache_;
};

TEST_F(TalkbackConsoleTest, SetupPlacesThePanelAndShowsTheDriversStates) {
  // The arguments are talkback, listenback and link: only the second is false, and only Listenback
  // is expected off below.
  fake->SetTalkbackStates(true, false, true);
  TalkbackConsole& p = Build();
  EXPECT_EQ(wtest::At(p.Position()), "20,10");
  EXPECT_EQ(p.Size().width, 165);
  EXPECT_EQ(p.Size().height, 79);
  EXPECT_EQ(wtest::Drawn(p), Log{"image 10010 at 0,0"});
  const struct {
    Button* button;
    const char* at;
    int16_t width;
    int32_t state;
    const char* help;
  } buttons[] = {
      {&p.Talkback(), "33,56", 48, kBtnOn, "Press to enable Talkback"},
      {&p.Link(), "89,56", 24, kBtnOn, "Press to link Listenback to Talkback"},
      {&p.Listenback(), "123,56", 48, kBtnOff, "Press to enable Listenback"},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(wtest::At(b.button->Position()), b.at) << b.help;
    EXPECT_EQ(b.button->Size().width, b.width) << b.help;
    EXPECT_EQ(b.button->Size().height, 19) << b.help;
    EXPECT_EQ(b.button->State(), b.state) << b.help;
    EXPECT_TRUE(b.button->IsEnabled()) << b.help;
    // An assertion rather than an expectation, because the next line dereferences the text.
    ASSERT_TRUE(b.button->FlyOverText(1)) << b.help;
    EXPECT_STREQ(b.button->FlyOverText(1)->Text(), b.help);
    ASSERT_TRUE(b.button->FlyOverText(2)) << b.help;
    EXPECT_STREQ(b.button->FlyOverText(2)->Text(), "Press SPACE to lock on");
  }
}

TEST_F(TalkbackConsoleTest, EachButtonDrawsItsRowOfTheSprite) {
  TalkbackConsole& p = Build();
  const struct {
    Button* button;
    int16_t row;
  } rows[] = {{&p.Link(), 0}, {&p.Talkback(), -19}, {&p.Listenback(), -38}};
  // Off, on, off pressed, on pressed lie 48 pixels apart.
  const int16_t cellOfState[] = {-48, -144, 0, -96};
  // The state value indexes cellOfState directly, so the table follows the numeric order of the
  // states, not the order of the cells in the sprite. Talkback in kBtnOffPressed draws at -96,-19:
  // two cells to the left and one 19-pixel row up.
  for (const auto& r : rows)
    for (int32_t state = kBtnOn; state <= kBtnOffPressed; ++state) {
      r.button->SetState(state);
      EXPECT_EQ(wtest::Drawn(*r.button), Log{"image 10083 at " + wtest::At({cellOfState[state], r.row})})
          << "row " << r.row << " state " << state;
    }
}

// A press sends 1 and a release sends 0, unless space is down at the release: then nothing is sent
// and the function stays on.
TEST_F(TalkbackConsoleTest, HeldButtonsSpeakWhileHeldAndLatchWithTheSpaceBar) {
  using Gesture = std::function<void(wtest::Mouse&, PackedPoint)>;
  const struct {
    const char* what;
    Gesture gesture;
    std::vector<int> sent;
  } gestures[] = {
      {"click", [](wtest::Mouse& m, PackedPoint at) { m.Click(at); }, {1, 0}},
      {"released with space",
       [](wtest::Mouse& m, PackedPoint at) {
         m.Down(at);
         m.Up(at, kModSpace);
       },
       {1}},
      {"space only at the press",
       [](wtest::Mouse& m, PackedPoint at) {
         m.Down(at, kModSpace);
         m.Up(at);
       },
       {1, 0}},
      {"latched, then a click",
       [](wtest::Mouse& m, PackedPoint at) {
         // The press sends 1 and the release with space sends nothing. The click that follows
         // sends 1 again, then 0, which gives 1, 1, 0.
         m.Down(at);
         m.Up(at, kModSpace);
         m.Click(at);
       },
       {1, 1, 0}},
  };
  const struct {
    const char* command;
    PackedPoint at;
  } buttons[] = {{"SetTalkback", kOnTalkback}, {"SetListenback", kOnListenback}};
  Build();
  // All gestures run on one panel, so some start from a button the previous gesture left latched.
  // The press still sends 1 then.
  for (const auto& b : buttons)
    for (const auto& g : gestures) {
      fake->ClearLog();
      // Cleared for each gesture, or the flag from the one before would make the last check pass.
      ClearDriverFlags(kFlagTalkbackSwitched);
      g.gesture(mouse, b.at);
      Log expected;
      for (int on : g.sent) expected.push_back(std::string(b.command) + " " + std::to_string(on));
      EXPECT_EQ(fake->Changes(), expected) << b.command << ", " << g.what;
      EXPECT_TRUE(ReadDriverFlags() & kFlagTalkbackSwitched) << "the next idle pass re-reads the states";
    }
}

TEST_F(TalkbackConsoleTest, LinkTogglesAndTheConsoleShowsWhatTheDriverSays) {
  TalkbackConsole& p = Build();
  mouse.Click(kOnLink);
  mouse.Click(kOnLink);
  EXPECT_EQ(fake->Changes(), (Log{"SetTalkbackLink 1", "SetTalkbackLink 0"}));

  const int before = host.updates;
  p.ShowTalkback(true);
  p.ShowListenback(true);
  p.ShowTalkbackLink(true);
  EXPECT_EQ(p.Talkback().State(), kBtnOn);
  EXPECT_EQ(p.Listenback().State(), kBtnOn);
  EXPECT_EQ(p.Link().State(), kBtnOn);
  EXPECT_EQ(host.updates, before + 3) << "each button redraws";
  p.ShowTalkback(false);
  EXPECT_EQ(p.Talkback().State(), kBtnOff);
}

TEST_F(TalkbackConsoleTest, ADriverErrorFromAButtonReachesTheWindow) {
  Build();
  fake->Fail(static_cast<uint32_t>(ApiOpcode::SetTalkback), 7);
  // The press itself sends the command, so the error comes out of Down, with no release needed.
  EXPECT_THROW(mouse.Down(kOnTalkback), CnslException);
}

}  // namespace
