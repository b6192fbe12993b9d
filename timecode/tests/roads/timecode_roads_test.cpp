// The roads a user walks through the timecode program, end to end: the bus
// daemon and Horadial in processes of their own, the mouse through the X
// server, the interface's timecode through its front panel.
#include "program_road.h"

namespace road {
namespace {

// The fixed client area inside the window's frame.
constexpr int kClientWidth = 488, kClientHeight = 267;

// Where the panel's controls lie, in client pixels.
struct Area {
  int x, y, width, height;
};
constexpr Area kReaderDisplay = {10, 20, 228, 50};
constexpr Area kGeneratorDisplay = {244, 20, 228, 50};
constexpr Area kReaderLamps = {11, 74, 228, 17};
constexpr Area kStripe = {442, 150, 24, 19};
constexpr Area kClockPopup = {87, 234, 195, 12};
constexpr Area kFrameRatePopup = {365, 234, 102, 12};
// Rows of the Frame Rate menu: 24, 25, 29.97 drop, 29.97 non-drop, 30 fps.
constexpr int kTwentyFive = 1;

class TimecodeRoads : public ProgramRoad {
 protected:
  void SetUp() override {
    ProgramRoad::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    program_ = StartProgram(HORADIAL_PATH);
    ASSERT_GT(program_->pid(), 0);
    auto up = AwaitWindow("ZELQ Horadial");
    ASSERT_TRUE(up) << "Horadial's window did not come up";
    window_ = up->id;
    ASSERT_GT(up->width, kClientWidth);
  }
  void StopPrograms() override {
    if (program_ && !program_->Ended(0)) {
      CloseWindow(window_);
      if (!program_->Ended(HasFailure() ? 5000 : static_cast<int>(kPatience / std::chrono::milliseconds(1))))
        ADD_FAILURE() << "Horadial did not end when its window was closed";
      else
        EXPECT_EQ(program_->Wait(), 0) << "Horadial's exit status";
    }
    program_.reset();
  }

  TopWindow Horadial() {
    auto w = Describe(window_);
    return w ? *w : TopWindow{};
  }
  // The frame is as wide at the sides as at the bottom.
  int Border() { return (Horadial().width - kClientWidth) / 2; }
  int ClientTop() { return Horadial().height - Border() - kClientHeight; }
  Pixels GrabArea(const Area& a) { return Grab(Horadial(), Border() + a.x, ClientTop() + a.y, a.width, a.height); }
  Point Centre(const Area& a) {
    TopWindow w = Horadial();
    return {w.x + Border() + a.x + a.width / 2, w.y + ClientTop() + a.y + a.height / 2};
  }

  // Chooses row `row` of a popup button's menu: the menu opens over the
  // button as it is pressed, the release on a row takes it.
  void ChooseInPopup(const Area& button, int row) {
    MoveTo(Centre(button));
    Button(true);
    std::optional<TopWindow> menu;
    bool opened = Await([&] { return !Popups().empty() && (menu = Popups().front()); });
    if (opened) MoveTo(MenuItem(*menu, row));
    Button(false);
    ASSERT_TRUE(opened) << "no menu opened";
    ASSERT_TRUE(MenusClosed());
  }

  // A display that shows running time: its digits change while we look.
  bool Running(const Area& display) {
    Pixels first = GrabArea(display);
    return Await([&] { return !(GrabArea(display) == first); });
  }

  std::string TimecodeState() { return Panel({"timecode", "state"}); }

  std::unique_ptr<ChildProcess> program_;
  Window window_ = 0;
};

TEST_F(TimecodeRoads, TimecodeOnTheInputRunsTheReaderDisplayAndLightsItsLamps) {
  Pixels idleLamps = GrabArea(kReaderLamps), idleDisplay = GrabArea(kReaderDisplay);
  Panel({"timecode", "start", "01:00:00:00"});
  EXPECT_TRUE(Await([&] { return !(GrabArea(kReaderDisplay) == idleDisplay); })) << "the reader shows nothing";
  EXPECT_TRUE(Running(kReaderDisplay)) << "the reader's time stands";
  EXPECT_TRUE(Await([&] { return !(GrabArea(kReaderLamps) == idleLamps); })) << "no lamp lit";

  // Without timecode the reader freewheels, then stands.
  Panel({"timecode", "stop"});
  Pixels last;
  EXPECT_TRUE(Await([&] {
    Pixels now = GrabArea(kReaderDisplay);
    bool same = now == last;
    last = now;
    if (TimecodeState().rfind("reader state 2", 0) == 0) return same;
    // The freewheel runs on the interface's sample clock: moved on, not waited out.
    Panel({"advance", "500"});
    return false;
  }));
}

TEST_F(TimecodeRoads, StripeRunsTheGenerator) {
  ASSERT_NE(TimecodeState().find("generator stopped"), std::string::npos);
  Click(Centre(kStripe));
  EXPECT_TRUE(Await([&] { return TimecodeState().find("generator running mode 0") != std::string::npos; }))
      << TimecodeState();
  EXPECT_TRUE(Running(kGeneratorDisplay)) << "the generator's time stands";
  Click(Centre(kStripe));
  EXPECT_TRUE(Await([&] { return TimecodeState().find("generator stopped") != std::string::npos; })) << TimecodeState();
}

TEST_F(TimecodeRoads, FrameRateAndClockSourceReachTheInterface) {
  ASSERT_EQ(LineOf(Panel({"setup"}), "frame rate").rfind("frame rate 3 format 3", 0), 0u) << Panel({"setup"});
  long since = LastCommand();
  ChooseInPopup(kFrameRatePopup, kTwentyFive);
  EXPECT_TRUE(Await([&] { return LineOf(Panel({"setup"}), "frame rate").rfind("frame rate 1 format 1", 0) == 0; }))
      << Panel({"setup"});
  // The frame rate is taken and given back around the change.
  std::string log = CommandsSince(since);
  size_t take = log.find("SetFrameRateControl(117) "), set = log.find("SetFrameRate(119) ");
  EXPECT_NE(take, std::string::npos);
  EXPECT_LT(take, set);
  EXPECT_NE(log.find("SetFrameRateControl(117) ", set), std::string::npos);

  std::string clock = LineOf(Panel({"setup"}), "clock ");
  ChooseInPopup(kClockPopup, 1);
  EXPECT_TRUE(Await([&] { return LineOf(Panel({"setup"}), "clock ") != clock; })) << Panel({"setup"});
}

// A plain click opens the menu over the button and chooses nothing: the menu
// waits for a click on a row, and a press outside closes it as it was.
TEST_F(TimecodeRoads, APlainClickOnFrameRateOpensItsMenuAndChoosesNothing) {
  std::string before = LineOf(Panel({"setup"}), "frame rate");
  ASSERT_EQ(before.rfind("frame rate 3 format 3", 0), 0u) << before;
  auto menuUp = [&] {
    std::optional<TopWindow> menu;
    return Await([&] { return !Popups().empty() && (menu = Popups().front()); }) ? menu : std::nullopt;
  };

  Click(Centre(kFrameRatePopup));
  auto menu = menuUp();
  ASSERT_TRUE(menu) << "no menu opened";
  Click({Horadial().x + Border() + 20, Horadial().y + ClientTop() + 120});  // the panel, away from the menu
  ASSERT_TRUE(MenusClosed());
  EXPECT_EQ(LineOf(Panel({"setup"}), "frame rate"), before);

  Click(Centre(kFrameRatePopup));
  menu = menuUp();
  ASSERT_TRUE(menu) << "no menu opened";
  Click(MenuItem(*menu, kTwentyFive));
  ASSERT_TRUE(MenusClosed());
  EXPECT_TRUE(Await([&] { return LineOf(Panel({"setup"}), "frame rate").rfind("frame rate 1 format 1", 0) == 0; }))
      << Panel({"setup"});
}

TEST_F(TimecodeRoads, UnpluggingTheOnlyTimecodeInterfaceEndsTheProgram) {
  // The second interface has no timecode; the first is the only one.
  Panel({"unplug", "1"});
  ASSERT_TRUE(program_->Ended(static_cast<int>(kPatience / std::chrono::milliseconds(1))))
      << "Horadial stayed without an interface";
  EXPECT_EQ(program_->Wait(), 0);
  EXPECT_FALSE(FindTitled("ZELQ Horadial"));
  EXPECT_TRUE(FindTitled("ZELQ Audio") == std::nullopt) << "no box: the window just closes";
}

}  // namespace
}  // namespace road
