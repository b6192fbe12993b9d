// The console as its user meets it: the bus daemon and Tavelorn each in a
// process of their own, on an X server of the test's own (program_road.h).
#pragma once
#include "program_road.h"

namespace road {
namespace {

// The stand-in's frame around the console's client area.
inline constexpr int kBorder = 4;
inline constexpr int kClientHeight = 479;

class ConsoleRoad : public ProgramRoad {
 protected:
  void StopPrograms() override {
    if (console_ && !console_->Ended(0)) {
      CloseConsole();
      // A road that went wrong may have left a menu or a dialog open.
      if (!console_->Ended(HasFailure() ? 5000 : static_cast<int>(kPatience / std::chrono::milliseconds(1))))
        ADD_FAILURE() << "the console did not end when its window was closed";
      else
        EXPECT_EQ(console_->Wait(), 0) << "the console's exit status";
    }
    console_.reset();
  }
  ChildProcess* Watched() override { return console_.get(); }

  // --- The programs ---

  // Starts Tavelorn and waits until its window is up, titled after the
  // interface and painted.
  void StartConsole() {
    console_ = StartProgram(TAVELORN_PATH);
    ASSERT_GT(console_->pid(), 0);
    ASSERT_TRUE(AwaitWindow("Tavelorn -")) << "the console's window did not come up";
    window_ = FindTitled("Tavelorn -")->id;
    // Its heartbeat runs once it has read the mixer: it is listening.
    ASSERT_TRUE(AwaitConsoleReading()) << "the console does not read the mixer";
  }

  // The console keeps what it last read of the mixer, and reads it again
  // only a third of a second after the mouse let go; Copy and Save take that
  // reading. A user's pause: the console has read the mixer since now.
  bool AwaitConsoleReading() {
    long since = LastCommand();
    return Await([&] { return CommandsSince(since).find("GetMixerState(") != std::string::npos; });
  }

  // The console's window as it is now.
  TopWindow Console() {
    auto w = Describe(window_);
    return w ? *w : TopWindow{};
  }

  bool ConsoleEnded(int timeoutMs) { return !console_ || console_->Ended(timeoutMs); }
  int ConsoleExitStatus() { return console_->Wait(); }

  // The window's close box, as the window manager would press it.
  void CloseConsole() { CloseWindow(window_); }

  // --- The console's geometry ---

  int ClientWidth() { return Console().width - 2 * kBorder; }
  int ClientHeight() { return Console().height - kBorder - ClientTop(); }
  int ClientTop() { return Console().height - kBorder - kClientHeight; }
  // A point of the console's client area on the screen.
  Point Client(int x, int y) {
    TopWindow w = Console();
    return {w.x + kBorder + x, w.y + ClientTop() + y};
  }
  // The menu bar's titles lie just above the client area.
  Point MenuBarTitle(int offset) {
    TopWindow w = Console();
    return {w.x + kBorder + offset, w.y + ClientTop() - 10};
  }

  // --- Menus ---

  // Opens the menu bar's popup at `index` (0 File, 1 Edit, 2 Device, 3
  // Phones, 4 Control Surfaces) as a user does: a click on File, then the
  // Right key to the neighbours. The popup, or nothing.
  std::optional<TopWindow> OpenMenu(int index) {
    Click(MenuBarTitle(10));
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

  Window window_ = 0;
  std::unique_ptr<ChildProcess> console_;
};

}  // namespace
}  // namespace road
