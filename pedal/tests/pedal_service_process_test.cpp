// The pedal service as a program beside the stand-in bus driver's daemon:
// the pedal's keys reach the focused window of this process, an unplug and a
// plug make it register again, and a second copy ends at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ApiRequests.h"
#include "QVDAKeys.h"
#include "bus_daemon.h"
#include "child_process.h"
#include "zelq_test.h"
#include "windows.h"
#include "zelq/desktop.h"
#include "zelq/display.h"

namespace {

using zelq::testing::ChildProcess;

std::string Panel(const std::vector<std::string>& words) {
  int exitCode = -1;
  std::string reply = zelq::testing::FrontPanel(ZELQBUSCTL_PATH, words, &exitCode);
  EXPECT_EQ(exitCode, 0) << reply;
  return reply;
}

// The service works on its own time; the daemon's client table tells.
bool AwaitClients(const std::string& expected) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zelq::testing::kHangGuardMs);
  while (std::chrono::steady_clock::now() < deadline)
    if (Panel({"clients"}).find(expected) != std::string::npos) return true;
  return false;
}

std::vector<std::string> g_keys;

LRESULT CALLBACK TargetProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_KEYDOWN || m == WM_KEYUP) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X%s/%u", static_cast<unsigned>(wp), m == WM_KEYDOWN ? "+" : "-",
                  static_cast<unsigned>((lp >> 16) & 0xFF));
    g_keys.push_back(text);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Runs this thread's messages until count keys arrived or the limit passed.
bool AwaitKeys(size_t count) {
  UINT_PTR tick = SetTimer(nullptr, 0, 50, nullptr);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zelq::testing::kHangGuardMs);
  MSG msg;
  while (g_keys.size() < count && std::chrono::steady_clock::now() < deadline && GetMessageA(&msg, nullptr, 0, 0) > 0)
    DispatchMessageA(&msg);
  KillTimer(nullptr, tick);
  return g_keys.size() >= count;
}

class PedalService : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZELQ_HEADLESS", "1", 1);  // for the programs started here too
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    daemon_ = std::make_unique<zelq::testing::BusDaemon>(ZELQBUSD_PATH,
                                                         std::vector<std::string>{"--manual-clock", "--no-kernel"});
    ASSERT_TRUE(daemon_->Serving());
  }
  void TearDown() override {
    EndApiSession();
    Panel({"shutdown"});
    EXPECT_EQ(daemon_->process().Wait(), 0);
  }

  std::unique_ptr<zelq::testing::BusDaemon> daemon_;
};

TEST_F(PedalService, ThePedalTypesIntoTheFocusedWindowAndAPlugRegistersAgain) {
  // The setup program's part: the pedal on, Ctrl+Shift+B for its press.
  ApiStatus status{};
  SetPedalEnabled(&status, 1);
  SetPedalKey(&status, 0, 0x00300001, 0x4205);
  ASSERT_EQ(status.code, 0);
  EndApiSession();

  WNDCLASSA c{};
  c.lpfnWndProc = TargetProc;
  c.lpszClassName = "PedalTarget";
  RegisterClassA(&c);
  HWND target = CreateWindowExA(0, "PedalTarget", "Pedal Target", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(target);
  ShowWindow(target, SW_SHOW);
  SetForegroundWindow(target);
  ASSERT_EQ(zelq::DesktopForegroundWindow(), target);

  ChildProcess service(zelq::testing::HelperPath("Nembrosa"), {});
  ASSERT_TRUE(AwaitClients("mode 2")) << Panel({"clients"});
  HWND window = FindWindowA(nullptr, kPedalWindowTitle);
  ASSERT_TRUE(window) << "the service's window is there";
  EXPECT_FALSE(IsWindowVisible(window));

  // A second copy ends at once and leaves the first alone.
  ChildProcess second(zelq::testing::HelperPath("Nembrosa"), {});
  EXPECT_EQ(second.Wait(), 0);
  int titled = 0;
  for (const auto& w : zelq::DesktopWindows()) titled += w.title == kPedalWindowTitle;
  EXPECT_EQ(titled, 1);

  Panel({"pedal", "tap"});
  ASSERT_TRUE(AwaitKeys(6)) << g_keys.size();
  EXPECT_EQ(g_keys, (std::vector<std::string>{"11+/29", "10+/42", "42+/48", "42-/48", "11-/29", "10-/42"}));

  Panel({"unplug", "1"});
  ASSERT_TRUE(AwaitClients("no clients")) << "the offline notification closes the registration";
  Panel({"plug", "1"});
  ASSERT_TRUE(AwaitClients("mode 2")) << "the interface's arrival opens it again";
  g_keys.clear();
  Panel({"pedal", "tap"});
  ASSERT_TRUE(AwaitKeys(6));

  ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
  EXPECT_EQ(service.Wait(), 0);
  EXPECT_NE(Panel({"clients"}).find("no clients"), std::string::npos);
  DestroyWindow(target);
}

}  // namespace
