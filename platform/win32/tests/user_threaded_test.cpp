// The window system across threads: messages sent to another thread's window
// run on that thread; posted messages and input reach it.
#include <thread>

#include "user_test_util.h"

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

}  // namespace
