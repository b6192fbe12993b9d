// Synthesized keystrokes on an X display go through XTest to the window that
// has the server's focus: here our own window, which hears them back.
#include <stdlib.h>

#include "user_test_util.h"
#include "xvfb_server.h"

using namespace usertest;
namespace ui = zelq::automation;

namespace {

// Points DISPLAY and the display layer at a private Xvfb, types Shift+Q with keybd_event, checks
// the messages the window recorded, then restores the headless display and the environment.
TEST_F(WindowTest, SentKeysGoThroughTheXServer) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  ASSERT_FALSE(server.display().empty());
  const char* old = getenv("DISPLAY");
  // Copied because the setenv below may invalidate what getenv returned; afterwards old only tells
  // unset from empty.
  std::string saved = old ? old : "";
  setenv("DISPLAY", server.display().c_str(), 1);
  ASSERT_TRUE(zelq::UseX11Display(server.display().c_str()));
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 60, 350, 260});
  ASSERT_NE(h, nullptr);
  SetForegroundWindow(h);
  SetFocus(h);
  ui::Pump();
  // Drops what creation and focusing logged, so the counts below cover the keys alone.
  Recorder::log().clear();
  keybd_event(VK_SHIFT, 0, 0, 0);
  keybd_event('Q', 0, 0, 0);
  keybd_event('Q', 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  // The last key sent is Shift's release, so two WM_KEYUPs mean the whole sequence came back.
  EXPECT_TRUE(ui::RunUntil([] { return Recorder::Of({WM_KEYUP}).size() >= 2; }));
  auto downs = Recorder::Of({WM_KEYDOWN});
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_SHIFT));
  EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>('Q'));
  auto chars = Recorder::Of({WM_CHAR});
  // Shift makes no character itself: two key-downs, one WM_CHAR.
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('Q')) << "Shift was held at the server";
  DestroyWindow(h);
  // Switched while server is still in scope.
  EXPECT_TRUE(zelq::UseHeadlessDisplay());
  if (old)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
