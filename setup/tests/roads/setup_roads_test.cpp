// The roads a user walks through the audio setup program, end to end: the
// bus daemon, Quimbrel (and the console) in processes of their own, the
// mouse and keys through the X server, the interface's state through its
// front panel.
#include "quimbrel_road.h"

namespace road {
namespace {

class SetupRoads : public QuimbrelRoad {
 protected:
  void SetUp() override {
    QuimbrelRoad::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartSetup();
  }
};

TEST_F(SetupRoads, RateClockAndBufferSizeReachTheInterfaceAndOkKeepsThem) {
  ASSERT_EQ(Rate(), "48000");
  std::string clock = Clock(), buffer = BufferSize();

  ChooseInCombo(General(setupres::kRates), -1);
  EXPECT_TRUE(Await([&] { return Rate() == "44100"; })) << Rate();
  ChooseInCombo(General(setupres::kClockSources), 1);
  EXPECT_TRUE(Await([&] { return Clock() != clock; })) << Clock();
  ChooseInCombo(General(setupres::kBufferSizes), 1);
  EXPECT_TRUE(Await([&] { return BufferSize() != buffer; })) << BufferSize();
  std::string chosenClock = Clock(), chosenBuffer = BufferSize();

  long since = LastCommand();
  Click(MainControl(IDOK));
  ASSERT_TRUE(SetupEnded(static_cast<int>(kPatience / std::chrono::milliseconds(1))));
  EXPECT_NE(CommandsSince(since).find("CommitSetup("), std::string::npos);
  EXPECT_EQ(Rate(), "44100");
  EXPECT_EQ(Clock(), chosenClock);
  EXPECT_EQ(BufferSize(), chosenBuffer);
}

TEST_F(SetupRoads, CancelPutsTheSnapshotBack) {
  std::string clock = Clock(), buffer = BufferSize();
  ChooseInCombo(General(setupres::kRates), -1);
  ChooseInCombo(General(setupres::kBufferSizes), 1);
  ASSERT_TRUE(Await([&] { return Rate() == "44100" && BufferSize() != buffer; }));

  long since = LastCommand();
  Click(MainControl(IDCANCEL));
  ASSERT_TRUE(SetupEnded(static_cast<int>(kPatience / std::chrono::milliseconds(1))));
  EXPECT_NE(CommandsSince(since).find("RestoreSetup("), std::string::npos);
  EXPECT_EQ(Rate(), "48000");
  EXPECT_EQ(BufferSize(), buffer);
  EXPECT_EQ(Clock(), clock);
}

TEST_F(SetupRoads, BothPedalKeysSetThroughTheKeySelectorAreHeldByTheDriver) {
  Click(General(setupres::kEnablePedal));
  ASSERT_TRUE(Await([&] { return LineOf(Panel({"setup"}), "pedal on") != ""; })) << Panel({"setup"});

  SetPedalKey(setupres::kPedalDownSet, XK_F5, {XK_Control_L, XK_Shift_L});
  SetPedalKey(setupres::kPedalUpSet, XK_b, {XK_Alt_L});
  // Ctrl (bit 0) and Shift (bit 2) with F5 (0x74); Alt (bit 1) with B (0x42).
  auto held = [&] {
    std::string pedal = LineOf(Panel({"setup"}), "pedal on");
    return pedal.find(" pressed ") != std::string::npos && Word(pedal, "pedal", "pressed") != "0x0" &&
           pedal.find(" 0x7405 released ") != std::string::npos && Word(pedal, "pedal", "released") != "0x0" &&
           pedal.size() > 6 && pedal.substr(pedal.size() - 7) == " 0x4202";
  };
  EXPECT_TRUE(Await(held)) << Panel({"setup"});

  Click(MainControl(IDOK));
  ASSERT_TRUE(SetupEnded(static_cast<int>(kPatience / std::chrono::milliseconds(1))));
  EXPECT_TRUE(held()) << "OK keeps them";
}

// The console beside the setup program: it is started first, so Quimbrel's
// window lies above it.
class SetupWithConsoleRoad : public QuimbrelRoad {
 protected:
  static constexpr int kBorder = 4, kConsoleClientHeight = 479;
  static constexpr int kPhonesMenu = 3;  // File, Edit, Device, Phones, ...

  void SetUp() override {
    QuimbrelRoad::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    console_ = StartProgram(TAVELORN_PATH);
    auto up = AwaitWindow("Tavelorn -");
    ASSERT_TRUE(up) << "the console's window did not come up";
    console_window_ = up->id;
    StartSetup();
  }
  void StopPrograms() override {
    QuimbrelRoad::StopPrograms();
    if (console_ && !console_->Ended(0)) {
      CloseWindow(console_window_);
      if (!console_->Ended(static_cast<int>(kPatience / std::chrono::milliseconds(1))))
        ADD_FAILURE() << "the console did not end when its window was closed";
    }
    console_.reset();
  }

  // Opens the console's menu at `index`: a click on its first title, then
  // the Right key to the neighbours.
  std::optional<TopWindow> OpenConsoleMenu(int index) {
    auto w = Describe(console_window_);
    if (!w) return std::nullopt;
    Click({w->x + kBorder + 10, w->y + (w->height - kBorder - kConsoleClientHeight) - 10});
    std::optional<TopWindow> popup;
    if (!Await([&] { return !Popups().empty() && (popup = Popups().front()); })) return std::nullopt;
    for (int i = 0; i < index; ++i) {
      int before = popup->x;
      Key(XK_Right);
      if (!Await([&] {
            auto open = Popups();
            return open.size() == 1 && open.front().x > before && (popup = open.front());
          }))
        return std::nullopt;
    }
    return popup;
  }
  std::vector<int> CheckedPhones() {
    auto menu = OpenConsoleMenu(kPhonesMenu);
    if (!menu) return {-1};
    auto checked = CheckedItems(*menu);
    Key(XK_Escape);
    MenusClosed();
    return checked;
  }

  std::unique_ptr<ChildProcess> console_;
  Window console_window_ = 0;
};

TEST_F(SetupWithConsoleRoad, APhonesChangeOnTheDevicePageReachesTheConsolesMenu) {
  ASSERT_EQ(Word(Panel({"state", "1"}), "rate ", "phones"), "1");
  Click(Tab(1));  // the first interface, the one the console shows
  ChooseInCombo(Device(setupres::kMonitor), 1);
  ASSERT_TRUE(Await([&] { return Word(Panel({"state", "1"}), "rate ", "phones") == "2"; })) << Panel({"state", "1"});

  Click(MainControl(IDOK));
  ASSERT_TRUE(SetupEnded(static_cast<int>(kPatience / std::chrono::milliseconds(1))));
  // The menu is the console's own reading of the interface: "Follow Active
  // Mix", then destination d at item d.
  std::vector<int> checked;
  EXPECT_TRUE(Await([&] { return (checked = CheckedPhones()) == std::vector<int>{2}; }))
      << "checked: " << (checked.empty() ? -1 : checked.front());
}

}  // namespace
}  // namespace road
