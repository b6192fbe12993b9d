// Windows, the queue and timers: creation and destruction order, geometry
// with the track limits, timers (also inside nested modal loops), painting.
// Other threads' calls are in user_threaded_test.cpp.
#include "user_test_util.h"
#include "zelq/clock.h"
#include "zelq/resources.h"

using namespace usertest;
namespace ui = zelq::automation;

namespace {

// Drives windows of the Recorder class through creation, sizing, timers, a modal dialog and mouse
// and keyboard input, then checks both their state and the messages they logged. A test can hook
// Recorder::onMessage: returning true answers the message with the value stored through the result
// pointer, returning false leaves it to the normal handling. Tests often clear the log just before
// the step they examine, so that their counts cover that step alone. Posted messages and input are
// taken when ui::Pump runs. Tests that wait for timers set the tick count and advance it by hand,
// so they do not depend on real time.
class WindowsTest : public WindowTest {};

// Both windows record into one log, so the eight creation messages are four kinds for each of two
// windows.
TEST_F(WindowsTest, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND top = Make(u"Recorder", WS_OVERLAPPEDWINDOW, {10, 10, 210, 110});
  HWND child = Make(u"Recorder", WS_CHILD | WS_VISIBLE, {5, 5, 50, 50}, top, 7);
  ASSERT_TRUE(top && child);
  auto created = Recorder::Of({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE});
  ASSERT_EQ(created.size(), 8u);
  EXPECT_EQ(created[0].message, static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(created[1].message, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_EQ(GetParent(child), top);
  // Nothing kills this timer before the window goes, so the failing KillTimer at the end shows
  // that it was removed with its window.
  SetTimer(top, 1, 100, nullptr);
  Recorder::log().clear();
  ASSERT_TRUE(DestroyWindow(top));
  auto gone = Recorder::Of({WM_DESTROY, WM_NCDESTROY});
  ASSERT_EQ(gone.size(), 4u);
  EXPECT_EQ(gone[0].hwnd, top);  // WM_DESTROY: parent first
  EXPECT_EQ(gone[1].hwnd, child);
  EXPECT_EQ(gone[2].hwnd, child);  // WM_NCDESTROY: children first
  EXPECT_EQ(gone[2].message, static_cast<UINT>(WM_NCDESTROY));
  EXPECT_EQ(gone[3].hwnd, top);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(KillTimer(top, 1));
}

// The hook takes over WM_CREATE and answers -1. Creation then returns null, yet the partly made
// window is still taken down with one WM_DESTROY.
TEST_F(WindowsTest, WmCreateAnsweringMinusOneFailsTheCreation) {
  Recorder::onMessage() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  EXPECT_EQ(Make(), nullptr);
  EXPECT_EQ(Recorder::Of({WM_DESTROY}).size(), 1u);
}

// Works from the inside out: the client area, moved to screen coordinates and grown by
// AdjustWindowRectEx, must match the window rectangle exactly. The cases cover a sizing frame, a
// caption with a menu bar, and no frame at all.
TEST_F(WindowsTest, ClientAreaIsTheWindowLessItsFrameAndMenu) {
  struct Case {
    DWORD style;
    bool menu;
  } cases[] = {{WS_OVERLAPPEDWINDOW, false}, {WS_POPUP | WS_CAPTION | WS_SYSMENU, true}, {WS_POPUP, false}};
  for (const Case& c : cases) {
    HMENU m = nullptr;
    if (c.menu) {
      m = CreateMenu();
      AppendMenuA(m, MF_STRING, 1, "&File");
    }
    HWND h = CreateWindowExW(0, u"Recorder", u"t", c.style, 10, 20, 300, 200, nullptr, m, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    RECT adjusted = cr;
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    OffsetRect(&adjusted, origin.x, origin.y);
    // The style is read back from the window, since creation can add bits to the style that was
    // asked for.
    AdjustWindowRectEx(&adjusted, static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)), c.menu, 0);
    EXPECT_TRUE(EqualRect(&adjusted, &wr)) << std::hex << c.style;
    EXPECT_EQ(GetMenu(h), m);
    DestroyWindow(h);
    // In the cases without a menu m is null, which is not a menu either, so one check serves all
    // three.
    EXPECT_FALSE(IsMenu(m));  // the menu bar goes with its window
  }
}

// The hook edits the limits in place and returns false. Widths are held between 300 and 600, so
// 100 becomes 300, 5000 becomes 600 and 450 passes unchanged. Minimum and maximum height are both
// 200, so every requested height ends as 200.
TEST_F(WindowsTest, SetWindowPosKeepsWithinTheTrackLimitsTheWindowAsks) {
  Recorder::onMessage() = [](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    if (m == WM_GETMINMAXINFO) {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      mm->ptMinTrackSize = {300, 200};
      mm->ptMaxTrackSize = {600, 200};
    }
    return false;
  };
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 200});
  struct Case {
    int cx, cy, wantCx;
  } cases[] = {{100, 50, 300}, {450, 999, 450}, {5000, 200, 600}};
  for (const Case& c : cases) {
    Recorder::log().clear();
    SetWindowPos(h, nullptr, 5, 6, c.cx, c.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, c.wantCx);
    EXPECT_EQ(r.bottom - r.top, 200);
    RECT cr;
    GetClientRect(h, &cr);
    auto sizes = Recorder::Of({WM_SIZE});
    if (!sizes.empty()) {
      // WM_SIZE carries the client size, not the window size: width in the low word, height in the
      // high word.
      EXPECT_EQ(LOWORD(sizes.back().lParam), cr.right);
      EXPECT_EQ(HIWORD(sizes.back().lParam), cr.bottom);
    }
  }
}

TEST_F(WindowsTest, TimerFiresOncePerDueTimeAfterOtherMessages) {
  // From here time moves only through AdvanceTickCount, so the first pump must find no timer due.
  zelq::SetTickCountOverride(5000);
  HWND h = Make();
  ui::Pump();
  SetTimer(h, 42, 100, nullptr);
  Recorder::log().clear();
  ui::Pump();
  EXPECT_TRUE(Recorder::Of({WM_TIMER}).empty());
  zelq::AdvanceTickCount(1000);  // ten periods late: still one message
  PostMessageW(h, WM_USER + 1, 0, 0);
  ui::Pump();
  auto t = Recorder::Of({WM_TIMER, WM_USER + 1});
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].message, static_cast<UINT>(WM_USER + 1));  // the timer comes last
  EXPECT_EQ(t[1].wParam, 42u);
  // The new period counts from this call, so 99 of 100 ms is still too early. The log is not
  // cleared again, which is why the count stays at 1 to the end.
  SetTimer(h, 42, 100, nullptr);  // the same id restarts the timer
  zelq::AdvanceTickCount(99);
  ui::Pump();
  EXPECT_EQ(Recorder::Of({WM_TIMER}).size(), 1u);
  EXPECT_TRUE(KillTimer(h, 42));
  zelq::AdvanceTickCount(500);
  ui::Pump();
  EXPECT_EQ(Recorder::Of({WM_TIMER}).size(), 1u);
}

// The window's heartbeat keeps running while a dialog box runs its own loop
// (the skinned programs' 33 ms timer under a preset dialog).
TEST_F(WindowsTest, TimerAndPaintOfTheOwnerRunInsideANestedModalLoop) {
  zelq::SetTickCountOverride(1000);
  HWND main = Make();
  ui::Pump();
  // Static so that the dialog procedure below can set it: a lambda with captures would not convert
  // to the plain function pointer the call takes.
  static HWND dialog;
  int ticks = 0;
  Recorder::onMessage() = [&](HWND w, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (w != main || m != WM_TIMER) return false;
    InvalidateRect(main, nullptr, TRUE);
    // The third tick ends the box from the owner's timer, and 42 comes back as the result of
    // DialogBoxIndirectParamW.
    if (++ticks == 3) EndDialog(dialog, 42);
    return false;
  };
  SetTimer(main, 1, 33, nullptr);
  ui::Session session;
  // Each idle turn moves the clock on by one timer period, so the timer comes due inside the
  // dialog's own loop without real waiting.
  session.OnIdle([] {
    zelq::AdvanceTickCount(33);
    return true;
  });
  zelq::DialogTemplate t("nested", WS_POPUP | WS_CAPTION, 0, 0, 100, 50);
  Recorder::log().clear();
  INT_PTR r = DialogBoxIndirectParamW(
      nullptr, &t, main,
      [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) dialog = h;
        return FALSE;
      },
      0);
  EXPECT_EQ(r, 42);
  EXPECT_EQ(ticks, 3);
  // Three ticks invalidate the window but only two paints are required, because the third tick
  // also ends the loop that would deliver the last one.
  EXPECT_GE(Recorder::Of({WM_PAINT}).size(), 2u);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(IsWindowEnabled(main));  // the owner was disabled only while the box ran
  ASSERT_EQ(session.seen().size(), 1u);
  EXPECT_EQ(session.seen()[0].caption, "nested");
  KillTimer(main, 1);
}

TEST_F(WindowsTest, AltF4AndTheCloseBoxCloseTheWindow) {
  HWND a = Make();
  // Keyboard input goes to the active window, so it must be this one before Alt+F4 is pressed.
  SetForegroundWindow(a);
  ui::KeyPress(VK_F4, ui::kAlt);
  ui::Pump();
  EXPECT_FALSE(IsWindow(a));
  HWND b = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
  RECT r;
  GetWindowRect(b, &r);
  // A point inside the close box, one frame thickness plus 10 pixels in from the top right corner.
  // The hit test confirms it before the click, so a change in frame geometry shows up there first.
  POINT close{r.right - GetSystemMetrics(SM_CXFRAME) - 10, r.top + GetSystemMetrics(SM_CYFRAME) + 10};
  EXPECT_EQ(SendMessageW(b, WM_NCHITTEST, 0, MAKELPARAM(close.x, close.y)), HTCLOSE);
  ui::Click(nullptr, close);
  ui::Pump();
  EXPECT_FALSE(IsWindow(b));
}

TEST_F(WindowsTest, DraggingTheLeftEdgeSendsSizingAndKeepsTheRightEdge) {
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {200, 100, 600, 400});
  std::vector<int> edges;
  Recorder::onMessage() = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT*) {
    if (m == WM_SIZING) {
      edges.push_back(static_cast<int>(wp));
      // The rectangle is the one proposed for the window, in screen coordinates; what the hook
      // writes into it is the size the drag takes.
      auto* r = reinterpret_cast<RECT*>(lp);
      // Snap the width to a multiple of 50, as the console snaps to strips.
      int width = (r->right - r->left) / 50 * 50;
      // Integer division has rounded the width down, so 450 to 499 all give 450. Moving the left
      // edge keeps the right one fixed: 600 - 450 = 150.
      r->left = r->right - width;
    }
    return false;
  };
  // One pixel inside the left edge at 200; the hit test must answer HTLEFT, or the press would not
  // start a sizing drag.
  POINT grab{201, 250};
  ASSERT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(grab.x, grab.y)), HTLEFT);
  ui::MouseMove(nullptr, grab);
  ui::MouseDown(nullptr, grab);
  ui::MouseMove(nullptr, {130, 250});
  ui::MouseUp(nullptr, {130, 250});
  ui::Pump();
  ASSERT_FALSE(edges.empty());
  EXPECT_EQ(edges[0], WMSZ_LEFT);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right, 600);
  EXPECT_EQ(r.left, 150);  // 470 wide, snapped to 450
}

// While minimised, GetWindowRect reports the parked position, and the place to return to is found
// only in the window placement. Restoring must bring back that place and make the window active
// again.
TEST_F(WindowsTest, AMinimisedWindowKeepsItsRestoredPlace) {
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 50, 500, 350});
  Recorder::log().clear();
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  auto sizes = Recorder::Of({WM_SIZE});
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, -32000);  // where Windows puts it
  WINDOWPLACEMENT p{};
  // GetWindowPlacement requires the length to be filled in before the call.
  p.length = sizeof p;
  ASSERT_TRUE(GetWindowPlacement(h, &p));
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(p.rcNormalPosition.left, 100);
  EXPECT_EQ(p.rcNormalPosition.right, 500);
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(GetActiveWindow(), h);
}

}  // namespace
