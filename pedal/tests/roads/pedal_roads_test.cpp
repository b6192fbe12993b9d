// The pedal as its user meets it: the keys chosen in Quimbrel's Key
// Selector, the pedal pressed and released on the interface's front panel,
// and Nembrosa typing each edge's combination into the focused X window of
// another program (this one), all on an X server of the test's own.
#include "QVDAKeys.h"
#include "quimbrel_road.h"

namespace road {
namespace {

class PedalRoad : public QuimbrelRoad {
 protected:
  void TearDown() override {
    if (target_) XDestroyWindow(x_, target_);
    QuimbrelRoad::TearDown();
  }
  void StopPrograms() override {
    QuimbrelRoad::StopPrograms();
    if (service_ && !service_->Ended(0)) service_->Kill();
    service_.reset();
  }

  // A plain X window of this program that has the keyboard focus.
  void FocusTarget() {
    target_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 600, 400, 200, 100, 0, 0, 0xFFFFFF);
    XSelectInput(x_, target_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(x_, target_);
    XSync(x_, False);
    ASSERT_TRUE(Await([&] {
      auto w = Describe(target_);
      return w && w->viewable;
    }));
    XSetInputFocus(x_, target_, RevertToParent, CurrentTime);
    XSync(x_, False);
  }

  // The next `count` keys the target got, as "<keysym name>+" or "-".
  std::vector<std::string> Keys(size_t count) {
    std::vector<std::string> keys;
    Await([&] {
      while (XPending(x_)) {
        XEvent e;
        XNextEvent(x_, &e);
        if (e.type != KeyPress && e.type != KeyRelease) continue;
        KeySym sym = XkbKeycodeToKeysym(x_, static_cast<KeyCode>(e.xkey.keycode), 0, 0);
        const char* name = XKeysymToString(sym);
        keys.push_back(std::string(name ? name : "?") + (e.type == KeyPress ? "+" : "-"));
      }
      return keys.size() >= count;
    });
    return keys;
  }

  Window target_ = 0;
  std::unique_ptr<ChildProcess> service_;
};

TEST_F(PedalRoad, TheKeysSetInQuimbrelAreTypedIntoTheFocusedWindow) {
  StartSetup();
  Click(General(setupres::kEnablePedal));
  SetPedalKey(setupres::kPedalDownSet, XK_b, {XK_Control_L, XK_Shift_L});
  SetPedalKey(setupres::kPedalUpSet, XK_F5, {XK_Alt_L});
  Click(MainControl(IDOK));
  ASSERT_TRUE(SetupEnded(static_cast<int>(kPatience / std::chrono::milliseconds(1))));
  ASSERT_NE(LineOf(Panel({"setup"}), "pedal on").find(" 0x4205 released "), std::string::npos) << Panel({"setup"});

  service_ = StartProgram(NEMBROSA_PATH);
  ASSERT_TRUE(Await([&] { return Panel({"clients"}).find("mode 2") != std::string::npos; })) << Panel({"clients"});
  FocusTarget();

  Panel({"pedal", "press"});
  EXPECT_EQ(Keys(6), (std::vector<std::string>{"Control_L+", "Shift_L+", "b+", "b-", "Control_L-", "Shift_L-"}));
  Panel({"pedal", "release"});
  EXPECT_EQ(Keys(4), (std::vector<std::string>{"Alt_L+", "F5+", "F5-", "Alt_L-"}));

  // The service ends when its window is closed.
  HWND window = FindWindowA(nullptr, kPedalWindowTitle);
  ASSERT_TRUE(window);
  ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
  ASSERT_TRUE(service_->Ended(static_cast<int>(kPatience / std::chrono::milliseconds(1))));
  EXPECT_EQ(service_->Wait(), 0);
}

}  // namespace
}  // namespace road
