// The window system across threads: messages sent to another thread's window
// run on that thread; posted messages, timers and input reach it, also while
// its thread is busy taking its own messages.
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "user_test_util.h"
#include "zelq/clock.h"

using namespace usertest;
namespace ui = zelq::automation;

namespace {

class ThreadedWindowTest : public WindowTest {};

TEST_F(ThreadedWindowTest, SendMessageFromAnotherThreadRunsOnTheWindowsThread) {
  HWND h = Make();
  DWORD handledOn = 0;
  Recorder::onMessage() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != WM_USER + 7) return false;
    handledOn = GetCurrentThreadId();
    *r = static_cast<LRESULT>(wp * 2);
    return true;
  };
  LRESULT answer = 0;
  std::thread worker([&] {
    answer = SendMessageW(h, WM_USER + 7, 21, 0);
    PostMessageW(h, WM_USER + 8, 0, 0);
  });
  EXPECT_TRUE(ui::RunUntil([&] { return !Recorder::Of({WM_USER + 8}).empty(); }));
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(handledOn, GetCurrentThreadId());
}

// A timer set and an activation asked for on another thread take effect
// on the window's own thread.
TEST_F(ThreadedWindowTest, TimerAndForegroundFromAnotherThreadRunOnTheWindowsThread) {
  HWND a = Make();
  HWND b = Make(u"Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {500, 100, 700, 300});
  ui::Pump();
  ASSERT_EQ(GetActiveWindow(), b);
  zelq::SetTickCountOverride(1000);
  ui::Session session;
  session.OnIdle([] {
    zelq::AdvanceTickCount(10);
    return true;
  });
  DWORD timerOn = 0;
  Recorder::onMessage() = [&](HWND w, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (w == a && m == WM_TIMER && wp == 3) timerOn = GetCurrentThreadId();
    return false;
  };
  Recorder::log().clear();
  UINT_PTR timer = 0;
  std::thread worker([&] {
    timer = SetTimer(a, 3, 10, nullptr);
    SetForegroundWindow(a);
  });
  bool done = ui::RunUntil([&] { return timerOn != 0 && GetActiveWindow() == a; });
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(timer, 3u);
  EXPECT_EQ(timerOn, GetCurrentThreadId());
  EXPECT_EQ(GetForegroundWindow(), a);
  auto activations = Recorder::Of({WM_ACTIVATE});
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0].hwnd, b);
  EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
  EXPECT_EQ(activations[1].hwnd, a);
  EXPECT_EQ(LOWORD(activations[1].wParam), WA_ACTIVE);
  EXPECT_TRUE(KillTimer(a, 3));
}

// The pointer moved by other threads (a display's, a test's) while the
// window's thread keeps taking timer messages, which carry the pointer's
// position: both sides touch the input state and the window's queue.
TEST_F(ThreadedWindowTest, MouseFromOtherThreadsArrivesInOrderWhileTimersRun) {
  zelq::SetTickCountOverride(1000);
  HWND h = Make(u"Recorder", WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  ui::Pump();
  int ticks = 0;
  DWORD tickPos = 0;
  Recorder::onMessage() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_TIMER) {
      ++ticks;
      tickPos = GetMessagePos();
    }
    return false;
  };
  ASSERT_EQ(SetTimer(h, 1, 10, nullptr), 1u);
  ui::Session session;
  session.OnIdle([] {
    zelq::AdvanceTickCount(10);  // the timer is due whenever the thread would wait
    return true;
  });
  Recorder::log().clear();

  // Each thread moves along a row of its own, left to right.
  constexpr int kMoves = 250;
  constexpr int kRows[] = {150, 250};
  std::atomic<int> finished{0};
  std::vector<std::thread> pointers;
  for (int row : kRows)
    pointers.emplace_back([row, &finished] {
      for (int i = 0; i < kMoves; ++i) ui::MouseMove(nullptr, {101 + i, row});
      ++finished;
    });
  bool done = ui::RunUntil([&] { return finished == 2 && ticks >= 3; });
  for (auto& t : pointers) t.join();
  ui::Pump();
  auto moves = Recorder::Of({WM_MOUSEMOVE});
  ASSERT_TRUE(done) << moves.size() << " moves, " << ticks << " timer messages";
  ASSERT_FALSE(moves.empty());

  // Waiting moves collapse into the latest, but none comes out of order, and
  // the last one taken is where the cursor is.
  for (int row : kRows) {
    int x = 0;
    for (const Seen& s : moves)
      if (GET_Y_LPARAM(s.lParam) == row - 100) {
        EXPECT_GT(GET_X_LPARAM(s.lParam), x) << "row " << row;
        x = GET_X_LPARAM(s.lParam);
      }
  }
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(GET_X_LPARAM(moves.back().lParam), cursor.x - 100);
  EXPECT_EQ(GET_Y_LPARAM(moves.back().lParam), cursor.y - 100);

  // Timer and quit messages take the pointer's position when they are taken.
  int before = ticks;
  EXPECT_TRUE(ui::RunUntil([&] { return ticks > before; }));
  EXPECT_EQ(GET_X_LPARAM(tickPos), cursor.x);
  EXPECT_EQ(GET_Y_LPARAM(tickPos), cursor.y);
  KillTimer(h, 1);
  PostQuitMessage(5);
  MSG msg;
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_EQ(msg.pt.x, cursor.x);
  EXPECT_EQ(msg.pt.y, cursor.y);
}

// Windows placed by default cascade through eight places. Two threads making
// such windows at once still take each place in turn: over a run of windows
// every place comes up equally often.
TEST_F(ThreadedWindowTest, WindowsMadeAtOnceOnTwoThreadsCascadeThroughEveryPlace) {
  constexpr int kPerThread = 64;
  std::vector<int> lefts[2];
  std::atomic<int> ready{0};
  auto make = [&](std::vector<int>& out) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    for (int i = 0; i < kPerThread; ++i) {
      HWND h = CreateWindowExW(0, u"Cascade", u"cascade", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(h, nullptr);
      RECT r;
      GetWindowRect(h, &r);
      out.push_back(r.left);
      DestroyWindow(h);
    }
  };
  // The recorder's log is the test thread's: these windows keep none.
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"Cascade";
  ASSERT_NE(RegisterClassExW(&c), 0);
  std::thread a(make, std::ref(lefts[0])), b(make, std::ref(lefts[1]));
  a.join();
  b.join();
  std::map<int, int> places;
  for (auto& side : lefts)
    for (int left : side) ++places[left];
  UnregisterClassW(u"Cascade", nullptr);
  ASSERT_EQ(places.size(), 8u);
  for (auto [left, count] : places) EXPECT_EQ(count, 2 * kPerThread / 8) << "the place at " << left;
}

}  // namespace
