// The desktop's listening thread against the window's own thread: device
// changes published and keys sent from other threads while the window's
// thread makes and destroys windows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "windows.h"
#include "zelq/automation.h"
#include "zelq/desktop.h"
#include "zelq/device_broadcast.h"
#include "zelq/display.h"

namespace {

// Checks that a window receives the device arrivals and key presses sent by two other threads
// while its own thread creates and destroys windows. The window procedure counts both kinds of
// message, and the test pumps until the two counts reach the number sent. The window has to exist,
// hold the focus and be registered for the device class before the threads start.
constexpr GUID kClass = {0x6A1D3E58, 0x0C94, 0x4B27, {0x9F, 0x8E, 0x25, 0xB7, 0x1C, 0x0D, 0x4A, 0x93}};

std::atomic<int> g_arrivals{0};
std::atomic<int> g_keys{0};

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DEVICECHANGE && wp == DBT_DEVICEARRIVAL) ++g_arrivals;
  // The key-up that follows each press is not counted, so 20 presses give 20 and not 40.
  if (m == WM_KEYDOWN && wp == 'K') ++g_keys;
  return DefWindowProcA(h, m, wp, lp);
}

TEST(DesktopThreaded, ChangesAndKeysFromOtherThreadsArriveWhileWindowsComeAndGo) {
  setenv("ZELQ_HEADLESS", "1", 1);
  ASSERT_TRUE(zelq::UseHeadlessDisplay());
  WNDCLASSA c{};
  c.lpfnWndProc = Proc;
  c.lpszClassName = "ThreadedTarget";
  RegisterClassA(&c);
  HWND h = CreateWindowA("ThreadedTarget", "Threaded Target", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                         nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  SetForegroundWindow(h);
  SetFocus(h);
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kClass;
  HDEVNOTIFY n = RegisterDeviceNotificationA(h, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_TRUE(n);

  constexpr int kCount = 20;
  std::thread publisher([] {
    for (int i = 0; i < kCount; ++i)
      zelq::PublishDeviceInterfaceChange(kClass, true, "\\\\?\\zelq#" + std::to_string(i));
  });
  std::thread typist([] {
    for (int i = 0; i < kCount; ++i) {
      keybd_event('K', 0, 0, 0);
      keybd_event('K', 0, KEYEVENTF_KEYUP, 0);
    }
  });
  int made = 0;
  bool done = zelq::automation::RunUntil([&] {
    // Windows come and go on this thread meanwhile, each published and withdrawn.
    HWND other =
        CreateWindowA("ThreadedTarget", "Passing", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (other) ++made;
    DestroyWindow(other);
    // Both counts must equal 20 in the same check; one lost message keeps this false.
    return g_arrivals == kCount && g_keys == kCount;
  });
  // Joined even when the wait failed, because destroying a joinable std::thread ends the process.
  publisher.join();
  typist.join();
  EXPECT_TRUE(done) << g_arrivals << " arrivals, " << g_keys << " keys";
  EXPECT_GT(made, 0);
  // The passing windows are created without WS_VISIBLE and must not take the foreground.
  EXPECT_EQ(zelq::DesktopForegroundWindow(), h);
  EXPECT_TRUE(UnregisterDeviceNotification(n));
  DestroyWindow(h);
}

}  // namespace
