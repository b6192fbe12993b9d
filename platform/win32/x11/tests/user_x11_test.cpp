// The X11 display under Xvfb: a window opens, shows what it painted and takes
// a click and keys made with XTest.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "user_test_util.h"
#include "xvfb_server.h"
#include "zelq_test.h"

// After ours: Xlib's macros (KeyPress, None, ...) would hit our names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace usertest;
namespace ui = zelq::automation;

namespace {

class X11DisplayTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<Xvfb>();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(zelq::UseX11Display(server_->display().c_str()));
    probe_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(probe_, nullptr);
  }
  void TearDown() override {
    WindowTest::TearDown();
    EXPECT_TRUE(zelq::UseHeadlessDisplay());
    if (probe_) XCloseDisplay(probe_);
    server_.reset();
  }
  // The pixel on the X screen, as 0xRRGGBB.
  unsigned long ScreenPixel(int x, int y) {
    XImage* image = XGetImage(probe_, DefaultRootWindow(probe_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }
  // The shown X window at the window's place and size (0: none), and where it
  // is in the stacking, bottom first (-1: not shown).
  ::Window XWindowOf(HWND h, int* index = nullptr) {
    RECT r;
    GetWindowRect(h, &r);
    ::Window root, parent, *kids = nullptr, found = 0;
    unsigned n = 0;
    if (index) *index = -1;
    if (!XQueryTree(probe_, DefaultRootWindow(probe_), &root, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(probe_, kids[i], &a) && a.map_state == IsViewable && a.x == r.left && a.y == r.top &&
          a.width == r.right - r.left && a.height == r.bottom - r.top) {
        found = kids[i];
        if (index) *index = static_cast<int>(i);
      }
    }
    if (kids) XFree(kids);
    return found;
  }
  ::Window Focused() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(probe_, &focus, &revert);
    return focus;
  }
  // The screen's pixels in the rectangle, row by row.
  std::vector<unsigned long> ScreenPixels(const RECT& r) {
    std::vector<unsigned long> out;
    XImage* image = XGetImage(probe_, DefaultRootWindow(probe_), r.left, r.top, static_cast<unsigned>(r.right - r.left),
                              static_cast<unsigned>(r.bottom - r.top), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < r.bottom - r.top; ++y)
      for (int x = 0; x < r.right - r.left; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  }
  // Another program takes the focus: our windows are all inactive.
  void FocusAnotherProgram() {
    other_ = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 900, 700, 20, 20, 0, 0, 0);
    XMapWindow(probe_, other_);
    XSync(probe_, False);
    XSetInputFocus(probe_, other_, RevertToParent, CurrentTime);
    XFlush(probe_);
  }
  std::unique_ptr<Xvfb> server_;
  Display* probe_ = nullptr;
  ::Window other_ = 0;
};

TEST_F(X11DisplayTest, AWindowShowsItsPaintingAndTakesClicksAndKeys) {
  EXPECT_EQ(zelq::CurrentDisplay(), zelq::DisplayKind::kX11);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  Recorder::onMessage() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r{10, 10, 60, 40};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(h, &ps);
    return true;
  };
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 60, 350, 260});
  ASSERT_NE(h, nullptr);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  EXPECT_TRUE(ui::RunUntil([&] { return ScreenPixel(origin.x + 20, origin.y + 20) == 0xFF0000; }))
      << std::hex << ScreenPixel(origin.x + 20, origin.y + 20);

  Recorder::log().clear();
  XTestFakeMotionEvent(probe_, -1, origin.x + 30, origin.y + 25, 0);
  XTestFakeButtonEvent(probe_, 1, True, 0);
  XTestFakeButtonEvent(probe_, 1, False, 0);
  XFlush(probe_);
  ASSERT_TRUE(ui::RunUntil([] { return !Recorder::Of({WM_LBUTTONUP}).empty(); }));
  auto down = Recorder::Of({WM_LBUTTONDOWN});
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 25);

  // A key held down repeats (the server's auto-repeat, made quick) with the
  // previous-state bit set.
  XAutoRepeatOn(probe_);
  XkbSetAutoRepeatRate(probe_, XkbUseCoreKbd, 50, 20);
  ::KeyCode a = XKeysymToKeycode(probe_, XK_a);
  XTestFakeKeyEvent(probe_, a, True, 0);
  XFlush(probe_);
  ASSERT_TRUE(ui::RunUntil([] { return Recorder::Of({WM_KEYDOWN}).size() >= 2; }));
  XTestFakeKeyEvent(probe_, a, False, 0);
  XFlush(probe_);
  ASSERT_TRUE(ui::RunUntil([] { return !Recorder::Of({WM_KEYUP}).empty(); }));
  auto keys = Recorder::Of({WM_KEYDOWN});
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(Recorder::Of({WM_KEYUP}).size(), 1u);  // no release between the repeats

  // The focus going to another program deactivates the window and lets go
  // of keys held meanwhile (their release goes to the other program).
  XAutoRepeatOff(probe_);
  XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_Alt_L), True, 0);
  XFlush(probe_);
  ASSERT_TRUE(ui::RunUntil([] { return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0; }));
  Recorder::log().clear();
  ::Window other = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 600, 600, 20, 20, 0, 0, 0);
  XMapWindow(probe_, other);
  XSync(probe_, False);
  XSetInputFocus(probe_, other, RevertToParent, CurrentTime);
  XFlush(probe_);
  ASSERT_TRUE(ui::RunUntil([&] {
    for (auto& s : Recorder::Of({WM_ACTIVATE}))
      if (s.hwnd == h && LOWORD(s.wParam) == WA_INACTIVE) return true;
    return false;
  }));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetAsyncKeyState(VK_MENU) & 0x8000, 0);
  XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_Alt_L), False, 0);
  XDestroyWindow(probe_, other);
  XFlush(probe_);
  EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(static_cast<DWORD>(keys[0].lParam), 0x001E0001u);
  EXPECT_EQ(static_cast<DWORD>(keys[1].lParam), 0x401E0001u);
}

// A program that always has painting to do still hears the mouse: the
// display's input comes before painting, as on Windows.
TEST_F(X11DisplayTest, ALargeWindowShowsItsPaintingWhereverItLies) {
  // Frames this large reach the server through shared memory: what shows must
  // be what was painted, at its place, in a whole paint and in a part of one.
  static COLORREF corner;
  corner = RGB(0, 0, 255);  // again on each run of the test
  Recorder::onMessage() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    const RECT boxes[] = {{10, 10, 60, 40}, {500, 300, 560, 340}};
    const COLORREF colors[] = {RGB(255, 0, 0), corner};
    for (int i = 0; i < 2; ++i) {
      HBRUSH b = CreateSolidBrush(colors[i]);
      FillRect(dc, &boxes[i], b);
      DeleteObject(b);
    }
    EndPaint(h, &ps);
    return true;
  };
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {20, 30, 620, 430});
  ASSERT_NE(h, nullptr);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  auto at = [&](int x, int y) { return ScreenPixel(origin.x + x, origin.y + y); };
  EXPECT_TRUE(ui::RunUntil([&] { return at(20, 20) == 0xFF0000 && at(530, 320) == 0x0000FF; }))
      << std::hex << at(20, 20) << " " << at(530, 320);
  corner = RGB(0, 255, 0);
  RECT part{300, 150, 580, 390};  // over 65536 pixels, away from the window's corner
  InvalidateRect(h, &part, FALSE);
  EXPECT_TRUE(ui::RunUntil([&] { return at(530, 320) == 0x00FF00; })) << std::hex << at(530, 320);
  EXPECT_EQ(at(20, 20), 0xFF0000u) << "outside the update";
}

TEST_F(X11DisplayTest, ABusyWindowStillTakesClicks) {
  Recorder::onMessage() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    InvalidateRect(h, nullptr, FALSE);  // at once more to do
    return true;
  };
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 60, 350, 260});
  ASSERT_NE(h, nullptr);
  // The window's own loop, not the test's pump (which stops only after many
  // paints); the deadline is a hang guard only.
  auto runUntil = [](const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zelq::testing::kHangGuardMs);
    MSG msg;
    while (!done() && std::chrono::steady_clock::now() < deadline && GetMessageW(&msg, nullptr, 0, 0) > 0)
      DispatchMessageW(&msg);
    return done();
  };
  // A click the server takes before it shows the window goes to the screen
  // behind it: the window must be up on the server first.
  ASSERT_TRUE(runUntil([&] { return XWindowOf(h) != 0; }));
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  Recorder::log().clear();
  XTestFakeMotionEvent(probe_, -1, origin.x + 30, origin.y + 25, 0);
  XTestFakeButtonEvent(probe_, 1, True, 0);
  XTestFakeButtonEvent(probe_, 1, False, 0);
  XSync(probe_, False);
  EXPECT_TRUE(runUntil([] { return !Recorder::Of({WM_LBUTTONUP}).empty(); }));
  EXPECT_EQ(Recorder::Of({WM_LBUTTONDOWN}).size(), 1u);
  Recorder::onMessage() = nullptr;
}

// Another program moves the X window (no window manager, so no notice of
// it): a click in it still lands where the user aimed in the window.
TEST_F(X11DisplayTest, AClickLandsInTheWindowWhereverAnotherProgramMovedIt) {
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 60, 350, 260});
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(ui::RunUntil([&] { return XWindowOf(h) != 0; }));
  const ::Window x = XWindowOf(h);
  XMoveWindow(probe_, x, 250, 160);
  XSync(probe_, False);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);  // where our side still has it
  Recorder::log().clear();
  XTestFakeMotionEvent(probe_, -1, origin.x + 200 + 30, origin.y + 100 + 25, 0);
  XTestFakeButtonEvent(probe_, 1, True, 0);
  XTestFakeButtonEvent(probe_, 1, False, 0);
  XSync(probe_, False);
  ASSERT_TRUE(ui::RunUntil([] { return !Recorder::Of({WM_LBUTTONUP}).empty(); }));
  auto down = Recorder::Of({WM_LBUTTONDOWN});
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 25);
}

// A frame dragged by its left edge on a busy machine: the server made the
// pointer's next moves before it moved the window as the program asked after
// the first. Such a move says where the pointer was in the window as it
// stood then, and on the screen: the edge lands where the pointer let go,
// once, not again by as much as the window had moved. The stale moves are
// sent as the server would have made them, once the program has moved the
// window for the first.
TEST_F(X11DisplayTest, ALeftEdgeDragFollowsThePointerThroughMovesMadeBeforeTheWindowMoved) {
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(ui::RunUntil([&] { return XWindowOf(h) != 0; }));
  const ::Window x = XWindowOf(h);
  const int y = 200;
  int phase = 0, leftAfterStale = 0;
  ui::Session session;
  session.OnIdle([&] {
    RECT r;
    GetWindowRect(h, &r);
    if (phase == 0 && r.left != 100) {
      for (int at = 141; at <= 161; at += 20) {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.window = x;
        e.xmotion.root = DefaultRootWindow(probe_);
        e.xmotion.x = at - 100;  // in the window where it stood
        e.xmotion.y = y - 100;
        e.xmotion.x_root = at;
        e.xmotion.y_root = y;
        e.xmotion.state = Button1Mask;
        e.xmotion.same_screen = True;
        XSendEvent(probe_, x, False, PointerMotionMask, &e);
      }
      XSync(probe_, False);
      phase = 1;
      return true;
    }
    if (phase == 1 && r.left != 120) {
      // Where the stale moves put the edge; then the pointer lets go there.
      leftAfterStale = r.left;
      XTestFakeMotionEvent(probe_, -1, 161, y, 0);
      XTestFakeButtonEvent(probe_, 1, False, 0);
      XSync(probe_, False);
      phase = 2;
      return true;
    }
    return false;
  });
  XTestFakeMotionEvent(probe_, -1, 101, y, 0);
  XTestFakeButtonEvent(probe_, 1, True, 0);
  XTestFakeMotionEvent(probe_, -1, 121, y, 0);
  XSync(probe_, False);
  RECT r{};
  ASSERT_TRUE(ui::RunUntil([&] { return phase == 2 && GetWindowRect(h, &r) && !(GetKeyState(VK_LBUTTON) & 0x8000); }));
  EXPECT_EQ(leftAfterStale, 160);
  EXPECT_EQ(r.left, 160);
  EXPECT_EQ(r.right, 400) << "the right edge stays";
}

// Without a window manager, a menu opened on a window that was not active
// stays above it, also when the window is activated again while it is open
// (the display's notice of the focus comes after the menu opened).
TEST_F(X11DisplayTest, AMenuOpenedOnAnInactiveWindowStaysAboveIt) {
  HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 100, u"Open");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"File");
  HWND h = CreateWindowExW(0, u"Recorder", u"test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 300, 200, nullptr, bar,
                           nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  made_.push_back(h);
  ASSERT_TRUE(ui::RunUntil([&] { return XWindowOf(h) != 0 && Focused() == XWindowOf(h); }));
  FocusAnotherProgram();
  ASSERT_TRUE(ui::RunUntil([&] { return GetActiveWindow() == nullptr; }));
  // Whatever the window still had to hear about its own focus is heard by now.
  EXPECT_TRUE(ui::RunUntil([&] { return Focused() == other_; }));
  ui::Pump();
  EXPECT_EQ(Focused(), other_) << "the window took the focus back";
  EXPECT_EQ(GetActiveWindow(), nullptr);

  HWND popup = nullptr;
  bool done = false, above = false;
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kPopupMenu) popup = m.window;
    return ui::Reply::Run();
  });
  int step = 0;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(zelq::testing::kHangGuardMs);
  session.OnIdle([&] {
    if (!popup || done) return false;
    if (step++ == 0) SetForegroundWindow(h);  // activated again with the menu open
    // Once the focus shows on the server, so does what was asked before it.
    ::Window owner = XWindowOf(h);
    if (owner && Focused() != owner && std::chrono::steady_clock::now() < guard) return true;
    int menuAt, ownerAt;
    XWindowOf(popup, &menuAt);
    XWindowOf(h, &ownerAt);
    above = menuAt > ownerAt && ownerAt >= 0;
    done = true;
    ui::KeyDown(VK_ESCAPE);
    ui::KeyUp(VK_ESCAPE);
    return true;
  });
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  XTestFakeMotionEvent(probe_, -1, origin.x + 12, origin.y - GetSystemMetrics(SM_CYMENU) / 2, 0);
  XTestFakeButtonEvent(probe_, 1, True, 0);
  XTestFakeButtonEvent(probe_, 1, False, 0);
  XFlush(probe_);
  ASSERT_TRUE(ui::RunUntil([&] { return done; }));
  EXPECT_TRUE(above) << "the menu is under its window";
  XDestroyWindow(probe_, other_);
}

// A popup a press opens over the pointer, as a skinned popup button's menu
// opens, under the server's own pointer: the release of a plain click chooses
// nothing and leaves it open; a drag onto a row or a second click chooses.
TEST_F(X11DisplayTest, APopupOpenedOverThePointerWaitsForAChoiceAfterAPlainClick) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 11, u"First");
  AppendMenuW(menu, MF_STRING, 12, u"Second");
  AppendMenuW(menu, MF_STRING, 13, u"Third");
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 60, 350, 260});
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(ui::RunUntil([&] { return XWindowOf(h) != 0; }));
  constexpr UINT_PTR kNone = ~UINT_PTR{0};
  UINT_PTR chosen = kNone;
  Recorder::onMessage() = [&](HWND w, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    if (w != h || (m != WM_LBUTTONDOWN && m != WM_LBUTTONDBLCLK)) return false;
    POINT p{GET_X_LPARAM(lp) - 10, GET_Y_LPARAM(lp) - 10};  // the press is on the first row
    ClientToScreen(h, &p);
    chosen = static_cast<UINT_PTR>(TrackPopupMenu(menu, TPM_RETURNCMD, p.x, p.y, 0, h, nullptr));
    return true;
  };
  POINT press{60, 60};
  ClientToScreen(h, &press);
  HWND popup = nullptr;
  auto row = [&](int k) {
    RECT r;
    GetWindowRect(popup, &r);
    return POINT{r.left + 40, r.top + 3 + 18 * k + 9};
  };
  auto move = [&](POINT p) { XTestFakeMotionEvent(probe_, -1, p.x, p.y, 0); };
  auto button = [&](bool down) { XTestFakeButtonEvent(probe_, 1, down ? True : False, 0); };
  struct Case {
    const char* how;
    bool click;                      // the opening press came with its release
    std::function<void()> thenOpen;  // what the user does once the menu is up
    UINT_PTR want;
  };
  const Case cases[] = {
      {"a click, then a click on the third row", true,
       [&] {
         move(row(2));
         button(true);
         button(false);
       },
       13},
      {"a press, a move onto the second row, the release", false,
       [&] {
         move(row(1));
         button(false);
       },
       12},
      {"a click, then a press outside", true,
       [&] {
         move({press.x + 200, press.y + 100});
         button(true);
         button(false);
       },
       0},
  };
  for (const Case& c : cases) {
    chosen = kNone;
    popup = nullptr;
    bool acted = false, openAfterRelease = false;
    ui::Session session([&](const ui::Modal& m) {
      if (m.kind == ui::ModalKind::kPopupMenu) popup = m.window;
      return ui::Reply::Run();
    });
    session.OnIdle([&] {
      if (!popup || acted) return false;
      // Wait for the menu to have taken the opening click's release.
      if (c.click && (GetKeyState(VK_LBUTTON) & 0x8000)) return true;
      // The server may take the test's pointer before the menu's showing,
      // which come on two connections: the menu must be up there first.
      if (IsWindowVisible(popup) && XWindowOf(popup) == 0) return true;
      openAfterRelease = IsWindowVisible(popup);
      acted = true;
      c.thenOpen();
      XFlush(probe_);
      return true;
    });
    move(press);
    button(true);
    if (c.click) button(false);
    XFlush(probe_);
    EXPECT_TRUE(ui::RunUntil([&] { return chosen != kNone; })) << c.how;
    EXPECT_EQ(chosen, c.want) << c.how;
    if (c.click) {
      EXPECT_TRUE(openAfterRelease) << c.how << ": the click's release closed the menu";
    }
    ui::Pump();
  }
  Recorder::onMessage() = nullptr;
  DestroyMenu(menu);
}

// After a menu closes on a choice the server may still have its window, and
// the menu's hold on the pointer, when the user clicks again where it was:
// the click is the user's all the same and reaches the window beneath. The
// probe holds the server, which so takes the click before the closing.
TEST_F(X11DisplayTest, AClickWhereAMenuJustClosedReachesTheWindowBeneath) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 11, u"First");
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 60, 350, 260});
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(ui::RunUntil([&] { return XWindowOf(h) != 0; }));
  POINT at{60, 60};
  ClientToScreen(h, &at);
  HWND popup = nullptr;
  ::Window menuOnServer = 0;
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kPopupMenu) popup = m.window;
    return ui::Reply::Run();
  });
  session.OnIdle([&] {
    if (!popup || menuOnServer) return false;
    menuOnServer = XWindowOf(popup);
    if (!menuOnServer) return true;
    XGrabServer(probe_);
    XTestFakeMotionEvent(probe_, -1, at.x, at.y, 0);
    XTestFakeButtonEvent(probe_, 1, True, 0);
    XTestFakeButtonEvent(probe_, 1, False, 0);
    XFlush(probe_);
    return true;
  });
  // Opened with its first row under the point.
  const auto chosen = TrackPopupMenu(menu, TPM_RETURNCMD, at.x - 10, at.y - 10, 0, h, nullptr);
  EXPECT_EQ(chosen, 11);
  Recorder::log().clear();
  XTestFakeButtonEvent(probe_, 1, True, 0);
  XTestFakeButtonEvent(probe_, 1, False, 0);
  XWindowAttributes a{};
  const bool menuStillShown = XGetWindowAttributes(probe_, menuOnServer, &a) && a.map_state == IsViewable;
  XUngrabServer(probe_);
  XFlush(probe_);
  EXPECT_TRUE(menuStillShown) << "the server had taken the menu away before the click";
  ASSERT_TRUE(ui::RunUntil([&] { return !Recorder::Of({WM_LBUTTONUP}).empty(); }));
  auto down = Recorder::Of({WM_LBUTTONDOWN});
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].hwnd, h);
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 60);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 60);
  DestroyMenu(menu);
}

// A box over its disabled owner closes: the owner shows again as it was,
// controls included, and when dragged.
TEST_F(X11DisplayTest, WhatAClosingBoxUncoversShowsAsBefore) {
  Recorder::onMessage() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT || GetParent(h)) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(h, &ps);
    return true;
  };
  HWND owner = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 60, 350, 260});
  HWND button = CreateWindowExW(0, u"Button", u"Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 90, 26, owner,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  RECT area;
  GetWindowRect(owner, &area);
  std::vector<unsigned long> before;
  ASSERT_TRUE(ui::RunUntil([&] {
    // Judged on the pixels kept, not on a later look at a screen that may
    // have changed since: the frame drawn over the server's black, the
    // button over the red client.
    before = ScreenPixels(area);
    POINT c{30, 30};
    ClientToScreen(owner, &c);
    const int width = area.right - area.left;
    if (before.size() != static_cast<size_t>(width * (area.bottom - area.top))) return false;
    auto at = [&](POINT p) { return before[static_cast<size_t>((p.y - area.top) * width + p.x - area.left)]; };
    return before.front() != 0 && at(c) != 0xFF0000 && at({c.x - 25, c.y}) == 0xFF0000;
  }));

  // The box over the owner, which waits disabled.
  EnableWindow(owner, FALSE);
  HWND box = CreateWindowExW(0, u"Recorder", u"box", WS_POPUP | WS_CAPTION | WS_VISIBLE, area.left + 10, area.top + 20,
                             200, 120, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  made_.push_back(box);
  ASSERT_TRUE(ui::RunUntil([&] {
    int boxAt, ownerAt;
    XWindowOf(box, &boxAt);
    XWindowOf(owner, &ownerAt);
    return boxAt > ownerAt && ownerAt >= 0;
  }));
  EnableWindow(owner, TRUE);
  DestroyWindow(box);
  EXPECT_TRUE(ui::RunUntil([&] { return ScreenPixels(area) == before; })) << "the owner lost pixels";

  // Moved, it shows the same.
  SetWindowPos(owner, nullptr, area.left + 100, area.top + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT moved = area;
  OffsetRect(&moved, 100, 50);
  EXPECT_TRUE(ui::RunUntil([&] { return ScreenPixels(moved) == before; })) << "the moved owner lost pixels";
  Recorder::onMessage() = nullptr;
}

// What the handling of one message draws, control by control through
// contexts of their own, shows when the handling ends, all at once, and
// nothing between the places drawn: in a window whose frames go through
// shared memory and in a small one whose frames go through the connection.
TEST_F(X11DisplayTest, WhatAMessageDrawsShowsWhenItsHandlingEnds) {
  static constexpr UINT kDraw = WM_APP + 1;
  static Display* probe;
  static bool shownInHandling;
  probe = probe_;
  Recorder::onMessage() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != kDraw) return false;
    RECT client;
    GetClientRect(h, &client);
    const RECT places[] = {{5, 5, 25, 15},
                           {client.right - 25, client.bottom - 15, client.right - 5, client.bottom - 5}};
    for (const RECT& r : places) {
      HDC dc = GetDC(h);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &r, red);
      DeleteObject(red);
      ReleaseDC(h, dc);
    }
    POINT first{10, 10};
    ClientToScreen(h, &first);
    XImage* image = XGetImage(probe, DefaultRootWindow(probe), first.x, first.y, 1, 1, AllPlanes, ZPixmap);
    shownInHandling = image && (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0xFF0000;
    if (image) XDestroyImage(image);
    return true;
  };
  const struct {
    const char* what;
    RECT rect;
  } cases[] = {{"a large window", {20, 30, 620, 430}}, {"a small window", {50, 60, 250, 160}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, c.rect);
    ASSERT_NE(h, nullptr);
    RECT client;
    GetClientRect(h, &client);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    auto at = [&](int x, int y) { return ScreenPixel(origin.x + x, origin.y + y); };
    // Its first paint shows first: drawn after the message, it would cover it.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const unsigned long between = (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window);
    ASSERT_TRUE(ui::RunUntil([&] { return XWindowOf(h) != 0 && at(client.right / 2, client.bottom / 2) == between; }));
    PostMessageW(h, kDraw, 0, 0);
    EXPECT_TRUE(ui::RunUntil([&] {
      return at(10, 10) == 0xFF0000 && at(client.right - 15, client.bottom - 10) == 0xFF0000;
    })) << std::hex
        << at(10, 10) << " " << at(client.right - 15, client.bottom - 10);
    EXPECT_FALSE(shownInHandling) << "shown before the handling ended";
    EXPECT_EQ(at(client.right / 2, client.bottom / 2), between) << "a pixel between the places drawn changed";
    EXPECT_EQ(at(30, 10), between) << "a pixel beside a place drawn changed";
    DestroyWindow(h);
  }
  Recorder::onMessage() = nullptr;
}

// Frame after frame through the shared memory, more of them than it holds:
// each shows its own pixels, none those of a frame sent after it.
TEST_F(X11DisplayTest, FramesBeyondWhatTheSharedMemoryHoldsShowTheirOwnPixels) {
  static constexpr UINT kDraw = WM_APP + 2;
  static constexpr int kPlaces = 6, kFrames = 3 * kPlaces;  // 300x250 each: 5.4 MB, the screen is 3.1 MB
  static auto place = [](int frame) {
    const int i = frame % kPlaces;
    return RECT{(i % 3) * 300, (i / 3) * 250, (i % 3) * 300 + 300, (i / 3) * 250 + 250};
  };
  static auto color = [](int frame) { return RGB(40 + frame * 10, 250 - frame * 10, frame % 2 ? 255 : 0); };
  Recorder::onMessage() = [](HWND h, UINT m, WPARAM frame, LPARAM, LRESULT*) {
    if (m != kDraw) return false;
    const RECT r = place(static_cast<int>(frame));
    HDC dc = GetDC(h);
    HBRUSH b = CreateSolidBrush(color(static_cast<int>(frame)));
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
    return true;
  };
  HWND h = Make(u"Recorder", WS_POPUP | WS_VISIBLE, {0, 0, 900, 500});
  ASSERT_NE(h, nullptr);
  // Its first paint shows first: drawn after the frames, it would cover them.
  ASSERT_TRUE(ui::RunUntil([&] { return XWindowOf(h) != 0 && ScreenPixel(450, 250) == 0xFFFFFF; }));
  for (int frame = 0; frame < kFrames; ++frame) PostMessageW(h, kDraw, static_cast<WPARAM>(frame), 0);
  auto shown = [&](int frame) {
    const RECT r = place(frame);
    const COLORREF c = color(frame);
    const unsigned long rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    return ScreenPixel(r.left + 150, r.top + 125) == rgb && ScreenPixel(r.left + 2, r.top + 2) == rgb &&
           ScreenPixel(r.right - 3, r.bottom - 3) == rgb;
  };
  EXPECT_TRUE(ui::RunUntil([&] {
    for (int frame = kFrames - kPlaces; frame < kFrames; ++frame)
      if (!shown(frame)) return false;
    return true;
  }));
  for (int frame = kFrames - kPlaces; frame < kFrames; ++frame) EXPECT_TRUE(shown(frame)) << "frame " << frame;
  Recorder::onMessage() = nullptr;
}

// A paint reaches the screen once its cycle ends (one frame for the frame,
// the exposure and the client), and before that when its thread blocks
// without taking messages, or when a window invalidates itself as it paints.
TEST_F(X11DisplayTest, APaintShowsWhenItsCycleEndsOrItsThreadBlocks) {
  static std::function<void()> afterPaint;
  static bool again = false;
  Recorder::onMessage() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r{10, 10, 60, 40};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(h, &ps);
    if (again) InvalidateRect(h, nullptr, FALSE);
    if (afterPaint) std::exchange(afterPaint, nullptr)();
    return true;
  };
  const std::string display = server_->display();
  auto red = [](Display* d, POINT p) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const bool is = (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0xFF0000;
    XDestroyImage(image);
    return is;
  };
  for (bool block : {false, true}) {
    SCOPED_TRACE(block ? "blocking after the paint" : "going idle after the paint");
    bool shownInCycle = true, shownWhileBlocked = false;
    POINT at{};
    afterPaint = [&] {
      shownInCycle = red(probe_, at);
      if (!block) return;
      // Another connection watches while this thread waits on an event.
      HANDLE seen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      std::thread watcher([&] {
        Display* d = XOpenDisplay(display.c_str());
        const auto cap = std::chrono::steady_clock::now() + std::chrono::milliseconds(zelq::testing::kHangGuardMs);
        while (d && !red(d, at) && std::chrono::steady_clock::now() < cap) usleep(1000);
        if (d) XCloseDisplay(d);
        SetEvent(seen);
      });
      WaitForSingleObject(seen, INFINITE);
      watcher.join();
      shownWhileBlocked = red(probe_, at);
      CloseHandle(seen);
    };
    HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW, {50, 60, 350, 260});
    ASSERT_NE(h, nullptr);
    at = {20, 20};
    ClientToScreen(h, &at);
    ShowWindow(h, SW_SHOW);
    EXPECT_TRUE(ui::RunUntil([&] { return red(probe_, at); }));
    EXPECT_FALSE(shownInCycle) << "shown before the cycle ended";
    EXPECT_EQ(shownWhileBlocked, block);
    DestroyWindow(h);
    ASSERT_TRUE(ui::RunUntil([&] { return !red(probe_, at); }));
  }
  again = true;
  HWND busy = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 60, 350, 260});
  POINT at{20, 20};
  ClientToScreen(busy, &at);
  // Its own loop, which always finds it to paint: a hang guard only.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zelq::testing::kHangGuardMs);
  MSG msg;
  while (!red(probe_, at) && std::chrono::steady_clock::now() < deadline && GetMessageW(&msg, nullptr, 0, 0) > 0)
    DispatchMessageW(&msg);
  EXPECT_TRUE(red(probe_, at)) << "a window painting without end never showed";
  again = false;
  Recorder::onMessage() = nullptr;
}

}  // namespace
