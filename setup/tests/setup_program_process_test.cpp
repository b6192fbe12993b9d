// Quimbrel as a program beside the stand-in bus driver's daemon: its result
// broadcast reaches a window of this process, and a second start only
// brings the first one's window forward and broadcasts -1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DriverSession.h"
#include "bus_daemon.h"
#include "child_process.h"
#include "windows.h"
#include "zelq/display.h"
#include "zelq_test.h"

namespace {

using zelq::testing::ChildProcess;

// Handed to the program in decimal, as 49953.
constexpr UINT kResultMessage = 0xC321;

struct Heard {
  WPARAM wParam;
  LPARAM lParam;
};
// Filled while Await dispatches messages, so a test must wait through Await before it reads an
// entry.
std::vector<Heard> g_heard;

LRESULT CALLBACK Listener(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kResultMessage) g_heard.push_back({wParam, lParam});
  return ::DefWindowProcA(window, message, wParam, lParam);
}

// Runs this thread's messages until done() holds or the limit passed.
template <class Done>
bool Await(Done done) {
  // GetMessage blocks while the queue is empty. The timer wakes it every 20 ms, so done() and the
  // deadline are looked at even when no other message comes.
  UINT_PTR tick = ::SetTimer(nullptr, 0, 20, nullptr);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zelq::testing::kHangGuardMs);
  MSG msg;
  // A result of 0 (WM_QUIT) or -1 (an error) ends the wait early too.
  while (!done() && std::chrono::steady_clock::now() < deadline && ::GetMessageA(&msg, nullptr, 0, 0) > 0)
    ::DispatchMessageA(&msg);
  ::KillTimer(nullptr, tick);
  // Asked once more after the loop, so `done` must bear being called again.
  return done();
}

class SetupProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before this process opens its display and before it starts the daemon and the programs.
    setenv("ZELQ_HEADLESS", "1", 1);
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    g_heard.clear();
    daemon_ = std::make_unique<zelq::testing::BusDaemon>(ZELQBUSD_PATH, std::vector<std::string>{"--manual-clock"});
    ASSERT_TRUE(daemon_->Serving());
    WNDCLASSA wc{};
    wc.lpfnWndProc = Listener;
    wc.lpszClassName = "QuimbrelResultListener";
    ::RegisterClassA(&wc);
    listener_ = ::CreateWindowExA(0, wc.lpszClassName, "listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
  }
  void TearDown() override {
    ::DestroyWindow(listener_);
    // This process ends its own session first, then the daemon is told to shut down and must exit
    // with 0. The exit code of the shutdown command itself is not checked.
    EndApiSession();
    int exitCode;
    zelq::testing::FrontPanel(ZELQBUSCTL_PATH, {"shutdown"}, &exitCode);
    EXPECT_EQ(daemon_->process().Wait(), 0);
  }

  std::unique_ptr<zelq::testing::BusDaemon> daemon_;
  HWND listener_ = nullptr;
};

TEST_F(SetupProgram, OkIsBroadcastToTheCaller) {
  ChildProcess setup("Quimbrel", {std::to_string(kResultMessage), "-5"});
  HWND window = nullptr;
  // The second start must come after the first one's window is up, or it would find nothing and
  // open a dialog itself.
  ASSERT_TRUE(Await([&] { return (window = ::FindWindowA(nullptr, "Quimbrel")) != nullptr; }));

  // A second start finds the window: it broadcasts -1 and ends.
  ChildProcess second("Quimbrel", {std::to_string(kResultMessage), "9"});
  EXPECT_EQ(second.Wait(), 0);
  ASSERT_TRUE(Await([] { return g_heard.size() == 1; }));
  EXPECT_EQ(g_heard[0].wParam, static_cast<WPARAM>(-1));
  // The 9 shows that this message is the second start's; the first program is still open and has
  // reported nothing yet.
  EXPECT_EQ(g_heard[0].lParam, 9);

  ::PostMessageA(window, WM_COMMAND, IDOK, 0);
  // The first entry stays in g_heard, so the result of OK is the second one, with the -5 given to
  // the first program.
  ASSERT_TRUE(Await([] { return g_heard.size() == 2; }));
  EXPECT_EQ(g_heard[1].wParam, 0u);
  EXPECT_EQ(g_heard[1].lParam, static_cast<LPARAM>(-5));
  EXPECT_EQ(setup.Wait(), 0);
}

}  // namespace
