// Mouse and keyboard input as the programs see it: message order, flags,
// double-clicks, capture, key data, focus.
#include "user_test_util.h"
#include "zelq/clock.h"

using namespace usertest;
namespace ui = zelq::automation;

namespace {

class InputTest : public WindowTest {};

TEST_F(InputTest, ClickThenDoubleClickComeAsDownUpDblclkUp) {
  HWND h = Make();
  ui::Pump();
  Recorder::log().clear();
  ui::Click(h, {10, 12});
  ui::Click(h, {11, 12});
  ui::Pump();
  auto m = Recorder::Of({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(m[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 12);
  EXPECT_EQ(m[1].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(m[1].wParam, 0u);
  EXPECT_EQ(m[2].message, static_cast<UINT>(WM_LBUTTONDBLCLK));
  EXPECT_EQ(m[2].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(m[3].message, static_cast<UINT>(WM_LBUTTONUP));
}

TEST_F(InputTest, SecondPressIsADoubleClickOnlyCloseInTimeAndPlace) {
  struct Case {
    const char16_t* cls;
    int dx;
    int delay;
    UINT second, third;  // a third press right after the second
  } cases[] = {
      {u"Recorder", 2, 500, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN},   // at the limits; then it starts over
      {u"Recorder", 3, 0, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK},     // too far
      {u"Recorder", 0, 501, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK},   // too late
      {u"PlainRecorder", 0, 0, WM_LBUTTONDOWN, WM_LBUTTONDOWN},  // the class wants none
  };
  for (const Case& c : cases) {
    zelq::SetTickCountOverride(100000);
    HWND h = Make(c.cls);
    ui::Pump();
    Recorder::log().clear();
    ui::Click(h, {20, 20});
    zelq::AdvanceTickCount(static_cast<uint64_t>(c.delay));
    ui::Click(h, {20 + c.dx, 20});
    ui::Click(h, {20 + c.dx, 20});
    ui::Pump();
    auto m = Recorder::Of({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].message, c.second) << "dx " << c.dx << " delay " << c.delay;
    EXPECT_EQ(m[2].message, c.third) << "dx " << c.dx << " delay " << c.delay;
    DestroyWindow(h);
  }
}

TEST_F(InputTest, MouseFlagsCarryButtonsAndModifiersHeld) {
  HWND h = Make();
  ui::Pump();
  Recorder::log().clear();
  ui::MouseDown(h, {5, 5}, VK_RBUTTON);
  ui::KeyDown(VK_SHIFT);
  ui::KeyDown(VK_CONTROL);
  ui::Click(h, {6, 6});
  ui::KeyUp(VK_CONTROL);
  ui::KeyUp(VK_SHIFT);
  ui::MouseUp(h, {5, 5}, VK_RBUTTON);
  ui::Pump();
  auto down = Recorder::Of({WM_LBUTTONDOWN});
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].wParam, static_cast<WPARAM>(MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL));
  auto rup = Recorder::Of({WM_RBUTTONUP});
  ASSERT_EQ(rup.size(), 1u);
  EXPECT_EQ(rup[0].wParam, 0u);
}

TEST_F(InputTest, CaptureRoutesMovesOutsideTheWindowUntilReleased) {
  HWND h = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 300, 300});
  HWND other = Make(u"Recorder", WS_POPUP | WS_VISIBLE, {500, 100, 700, 300});
  Recorder::onMessage() = [&](HWND w, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (w == h && m == WM_LBUTTONDOWN) SetCapture(h);
    if (w == h && m == WM_LBUTTONUP) ReleaseCapture();
    return false;
  };
  ui::Pump();
  Recorder::log().clear();
  // Moves waiting together collapse into the last one, so each is taken on its own.
  ui::MouseDown(h, {10, 10});
  ui::MouseMove(nullptr, {20, 30});  // far to the left and above
  ui::Pump();
  ui::MouseMove(nullptr, {550, 150});  // over the other window
  ui::MouseUp(nullptr, {550, 150});
  ui::MouseMove(nullptr, {560, 160});  // no capture any more
  ui::Pump();
  std::vector<Seen> moves;
  for (auto& s : Recorder::Of({WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED})) moves.push_back(s);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  ASSERT_GE(moves.size(), 5u);
  EXPECT_EQ(moves[0].hwnd, h);
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 20 - origin.x);  // negative: outside, to the left
  EXPECT_LT(GET_X_LPARAM(moves[0].lParam), 0);
  EXPECT_EQ(moves[1].hwnd, h);
  EXPECT_EQ(GET_X_LPARAM(moves[1].lParam), 550 - origin.x);
  EXPECT_EQ(moves[2].hwnd, h);
  EXPECT_EQ(moves[2].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(moves[3].message, static_cast<UINT>(WM_CAPTURECHANGED));
  EXPECT_EQ(moves[4].hwnd, other);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, KeyMessagesCarryScanCodeRepeatAndTransitionBits) {
  HWND h = Make();
  SetFocus(h);
  ui::Pump();
  Recorder::log().clear();
  ui::KeyDown('A');
  ui::KeyDown('A');  // held: auto-repeat
  ui::KeyUp('A');
  ui::KeyDown(VK_UP);
  ui::KeyUp(VK_UP);
  ui::Pump();
  auto k = Recorder::Of({WM_KEYDOWN, WM_KEYUP});
  ASSERT_EQ(k.size(), 5u);
  auto bits = [](LPARAM lp) { return static_cast<DWORD>(lp); };
  EXPECT_EQ(k[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(bits(k[0].lParam), 0x001E0001u);
  EXPECT_EQ(bits(k[1].lParam), 0x401E0001u);  // previous state: down
  EXPECT_EQ(k[2].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(bits(k[2].lParam), 0xC01E0001u);
  EXPECT_EQ(k[3].wParam, static_cast<WPARAM>(VK_UP));
  EXPECT_EQ(bits(k[3].lParam), 0x01480001u);  // extended key
}

TEST_F(InputTest, AltCombinationsAreSystemKeysAndKeyStateFollowsTheQueue) {
  HWND h = Make();
  SetFocus(h);
  SHORT shiftDuringA = 0;
  Recorder::onMessage() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_KEYDOWN && wp == 'A') shiftDuringA = GetKeyState(VK_SHIFT);
    return false;
  };
  ui::Pump();
  Recorder::log().clear();
  ui::KeyPress('F', ui::kAlt);
  ui::KeyPress('A', ui::kShift);
  MSG msg;
  std::vector<UINT> chars;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) chars.push_back(static_cast<UINT>(msg.wParam));
  }
  auto sys = Recorder::Of({WM_SYSKEYDOWN});
  ASSERT_EQ(sys.size(), 2u);  // Alt itself, then F
  EXPECT_EQ(sys[0].wParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(sys[1].wParam, static_cast<WPARAM>('F'));
  EXPECT_TRUE(static_cast<DWORD>(sys[1].lParam) & (1u << 29));
  EXPECT_NE(shiftDuringA & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(chars, (std::vector<UINT>{'f', 'A'}));
}

TEST_F(InputTest, FocusMovesWithKillFocusBeforeSetFocus) {
  HWND top = Make();
  HWND a = Make(u"Recorder", WS_CHILD | WS_VISIBLE, {0, 0, 50, 20}, top, 1);
  HWND b = Make(u"Recorder", WS_CHILD | WS_VISIBLE, {0, 30, 50, 50}, top, 2);
  SetFocus(a);
  Recorder::log().clear();
  EXPECT_EQ(SetFocus(b), a);
  auto f = Recorder::Of({WM_SETFOCUS, WM_KILLFOCUS});
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].hwnd, a);
  EXPECT_EQ(f[0].message, static_cast<UINT>(WM_KILLFOCUS));
  EXPECT_EQ(f[0].wParam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(f[1].hwnd, b);
  EXPECT_EQ(f[1].wParam, reinterpret_cast<WPARAM>(a));
  EXPECT_EQ(GetFocus(), b);
  // Keys go to the focus.
  ui::KeyPress(VK_SPACE);
  ui::Pump();
  auto k = Recorder::Of({WM_KEYDOWN});
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].hwnd, b);
}

TEST_F(InputTest, SwitchingToAnotherProgramDeactivatesAndLetsGoOfHeldKeys) {
  HWND top = Make();
  HWND child = Make(u"Recorder", WS_CHILD | WS_VISIBLE, {0, 0, 50, 20}, top, 1);
  SetFocus(child);
  ui::KeyDown(VK_SPACE);
  ui::Pump();
  EXPECT_NE(GetKeyState(VK_SPACE) & 0x8000, 0);
  Recorder::log().clear();
  ui::SwitchAway(child);
  ui::Pump();
  auto seen = Recorder::Of({WM_KILLFOCUS, WM_ACTIVATE, WM_KEYUP});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].hwnd, child);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_KILLFOCUS));
  EXPECT_EQ(seen[1].hwnd, top);
  EXPECT_EQ(LOWORD(seen[1].wParam), WA_INACTIVE);
  EXPECT_EQ(GetKeyState(VK_SPACE) & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_SPACE) & 0x8000, 0);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(InputTest, CursorCounterWarpAndKeyNames) {
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);

  HWND h = Make();
  ui::Pump();
  Recorder::log().clear();
  POINT p{30, 40};
  ClientToScreen(h, &p);
  SetCursorPos(p.x, p.y);
  POINT now;
  GetCursorPos(&now);
  EXPECT_EQ(now.x, p.x);
  EXPECT_EQ(now.y, p.y);
  ui::Pump();
  auto moves = Recorder::Of({WM_MOUSEMOVE});
  ASSERT_EQ(moves.size(), 1u);  // the pointer arrives there as a move
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 30);

  struct Name {
    LONG lParam;
    const char* want;
  } names[] = {{0x001E0001, "A"}, {0x01480001, "Up"}, {0x00480001, "Num 8"}, {0x00390001, "Space"}, {0x00FF0001, ""}};
  for (const Name& n : names) {
    char text[32];
    GetKeyNameTextA(n.lParam, text, sizeof text);
    EXPECT_STREQ(text, n.want);
  }
  EXPECT_EQ(MapVirtualKeyA(VK_RETURN, MAPVK_VK_TO_VSC), 0x1Cu);
  EXPECT_EQ(MapVirtualKeyA(0x2A, MAPVK_VSC_TO_VK), static_cast<UINT>(VK_SHIFT));
}

}  // namespace

namespace {

// The menu bar's drop-downs: the user goes from title to title with the
// arrow keys, and the menu stays open until an item is chosen.
TEST_F(InputTest, TheMenuBarStaysOpenFromTitleToTitleUntilAnItemIsChosen) {
  HWND h = Make();
  HMENU bar = CreateMenu(), first = CreatePopupMenu(), second = CreatePopupMenu(), third = CreatePopupMenu();
  AppendMenuW(first, MF_STRING, 101, u"One");
  AppendMenuW(second, MF_STRING, 201, u"Two");
  AppendMenuW(third, MF_STRING, 301, u"Three");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(first), u"&First");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(second), u"&Second");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(third), u"&Third");
  ASSERT_TRUE(SetMenu(h, bar));
  ui::Pump();
  struct Case {
    const char* how;
    std::function<void()> walk;  // from the first drop-down to an item
    WPARAM chosen;
  };
  const Case cases[] = {
      {"Right, Down, Enter",
       [] {
         ui::KeyPress(VK_RIGHT);
         ui::KeyPress(VK_DOWN);
         ui::KeyPress(VK_RETURN);
       },
       201},
      {"Right twice, Left, Down, Enter",
       [] {
         ui::KeyPress(VK_RIGHT);
         ui::KeyPress(VK_RIGHT);
         ui::KeyPress(VK_LEFT);
         ui::KeyPress(VK_DOWN);
         ui::KeyPress(VK_RETURN);
       },
       201},
  };
  for (const Case& c : cases) {
    Recorder::log().clear();
    bool walked = false;
    ui::Session session;
    session.OnIdle([&] {
      if (walked) return false;
      walked = true;
      c.walk();
      return true;
    });
    ui::Click(h, {10, -10});  // the first title, just above the client area
    EXPECT_TRUE(ui::RunUntil([] { return !Recorder::Of({WM_COMMAND}).empty(); })) << c.how;
    auto commands = Recorder::Of({WM_COMMAND});
    ASSERT_EQ(commands.size(), 1u) << c.how;
    EXPECT_EQ(LOWORD(commands[0].wParam), c.chosen) << c.how;
  }
}

// A popup opened over the pointer by a press (a skinned popup button) takes
// the release of that press only when the pointer went onto a row first: a
// plain click leaves it open for a click of its own.
TEST_F(InputTest, APopupOpenedByAPressChoosesOnlyARowThePointerWentTo) {
  HWND h = Make();
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 11, u"First");
  AppendMenuW(menu, MF_STRING, 12, u"Second");
  AppendMenuW(menu, MF_STRING, 13, u"Third");
  constexpr UINT_PTR kNone = ~UINT_PTR{0};
  UINT_PTR chosen = kNone;
  static constexpr POINT kPress{50, 50};
  // The menu's corner lies 10 pixels up and left of the press: the press is
  // on its first row. Rows are 18 high under a 3-pixel border.
  auto row = [](int k) { return POINT{kPress.x, kPress.y - 10 + 3 + 18 * k + 9}; };
  Recorder::onMessage() = [&](HWND w, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    // Quick presses in one place make a double-click: a button takes it as a press.
    if (w != h || (m != WM_LBUTTONDOWN && m != WM_LBUTTONDBLCLK)) return false;
    POINT p{GET_X_LPARAM(lp) - 10, GET_Y_LPARAM(lp) - 10};
    ClientToScreen(h, &p);
    chosen = static_cast<UINT_PTR>(TrackPopupMenu(menu, TPM_RETURNCMD, p.x, p.y, 0, h, nullptr));
    return true;
  };
  ui::Pump();
  struct Case {
    const char* how;
    bool released;                     // the opening press came with its release
    std::function<void()> thenInMenu;  // what the user does with the menu open
    UINT_PTR want;
  };
  const Case cases[] = {
      {"a click, then a click on the third row", true, [&] { ui::Click(h, row(2)); }, 13},
      {"a press, a move to the second row, the release there", false,
       [&] {
         ui::MouseMove(h, row(1));
         ui::MouseUp(h, row(1));
       },
       12},
      {"a press, a move along the first row, the release there", false,
       [&] {
         ui::MouseMove(h, {kPress.x + 4, kPress.y});
         ui::MouseUp(h, {kPress.x + 4, kPress.y});
       },
       11},
      {"a click, then a press outside", true,
       [&] {
         ui::Click(h, {280, 200});
       },
       0},
      {"a click, then Enter on the row moved to by key", true,
       [&] {
         ui::KeyPress(VK_DOWN);
         ui::KeyPress(VK_RETURN);
       },
       11},
  };
  for (const Case& c : cases) {
    chosen = kNone;
    int idles = 0;
    ui::Session session;
    session.OnIdle([&] {
      if (idles++) return false;  // once: the menu is open and the opening click is taken
      c.thenInMenu();
      return true;
    });
    if (c.released)
      ui::Click(h, kPress);
    else
      ui::MouseDown(h, kPress);
    EXPECT_TRUE(ui::RunUntil([&] { return chosen != kNone; })) << c.how;
    EXPECT_EQ(chosen, c.want) << c.how;
    ui::Pump();
  }
  Recorder::onMessage() = nullptr;
  DestroyMenu(menu);
}

}  // namespace
