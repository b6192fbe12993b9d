// The desktop shared between processes: a peer program's window found by its
// title, activated, posted to and broadcast to; device changes; keystrokes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <set>

#define DESKTOP_TEST_PEER_PROCESS
#include "desktop_test_support.h"
#include "windows.h"
#include "zelq/automation.h"
#include "zelq/desktop.h"
#include "zelq/display.h"
#include "zelq_test.h"

namespace {

using desktoptest::Peer;

// Each test runs on the headless display and plays one process of the desktop; Start adds peer
// processes for it to talk to.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the display is chosen, and inherited by the peers started later.
    setenv("ZELQ_HEADLESS", "1", 1);
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    message_ = RegisterWindowMessageA(desktoptest::kMessageName);
  }

  // Starts a peer and reads its "ready" line: its window and its number for the message.
  std::unique_ptr<Peer> Start(const std::string& title, std::vector<std::string> extra = {}) {
    // The title has to come first among the peer's arguments; options such as "device" or "focus"
    // follow it.
    extra.insert(extra.begin(), title);
    auto peer = std::make_unique<Peer>(zelq::testing::HelperPath("win32_desktop_peer"), extra);
    // Waiting for this line guarantees that the peer's window exists before a test looks for it.
    std::string ready = peer->NextLine();
    uint64_t handle = 0;
    unsigned number = 0;
    EXPECT_EQ(std::sscanf(ready.c_str(), "ready %" SCNu64 " %u", &handle, &number), 2) << ready;
    EXPECT_EQ(number, message_) << "the same registered number in every process";
    lastWindow_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
    return peer;
  }

  UINT message_ = 0;
  // The window of the peer started last; a test with several peers has to copy it before the next
  // Start.
  HWND lastWindow_ = nullptr;
};

// Registered messages live in 0xC000 to 0xFFFF, apart from the system's and a program's own
// numbers, and an empty name gets 0.
TEST_F(DesktopTest, RegisteredMessagesAreSharedAndInTheirRange) {
  EXPECT_GE(message_, 0xC000u);
  EXPECT_LE(message_, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageA("zelqdesktoptestmessage"), message_) << "names compare without case";
  UINT other = RegisterWindowMessageW(u"Another message");
  EXPECT_NE(other, message_);
  EXPECT_GE(other, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST_F(DesktopTest, AnotherProcessesWindowIsFoundActivatedAndPostedTo) {
  auto peer = Start("Peer Window");
  HWND h = lastWindow_;
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), h);
  EXPECT_EQ(FindWindowA("DesktopPeer", nullptr), h);
  // One letter short of the title, so a prefix search would wrongly succeed here.
  EXPECT_EQ(FindWindowA(nullptr, "Peer Windo"), nullptr) << "titles match exactly";
  EXPECT_TRUE(IsWindow(h));
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(h, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(peer->pid()));

  // The peer reports its activation itself, which shows that the change arrived in its process and
  // not just in the shared state.
  EXPECT_TRUE(SetForegroundWindow(h));
  EXPECT_EQ(peer->NextLine(), "activate");

  // The negative LPARAM checks that the sign survives the trip between processes.
  ASSERT_TRUE(PostMessageA(h, message_, 1234, -5));
  char expected[64];
  std::snprintf(expected, sizeof expected, "msg %u 1234 -5", message_);
  EXPECT_EQ(peer->NextLine(), expected);

  // Parameters that point into our memory cannot go there.
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));

  ASSERT_TRUE(PostMessageA(h, WM_CLOSE, 0, 0));
  // Waiting for the exit first means the checks below see the desktop after the peer has gone;
  // code 0 shows that it ended by itself.
  EXPECT_EQ(peer->Wait(), 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), nullptr);
}

TEST_F(DesktopTest, WindowsOfAKilledProcessAreGone) {
  auto peer = Start("Short Lived");
  HWND h = lastWindow_;
  ASSERT_TRUE(IsWindow(h));
  // Killed outright, the peer has no chance to withdraw its window, so the others have to notice
  // that its process is dead.
  peer->Kill();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindowA(nullptr, "Short Lived"), nullptr);
  // Reset so that the error read below can only come from this post.
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(h, message_, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  for (const auto& w : zelq::DesktopWindows()) EXPECT_NE(w.handle, h) << "the stale record is cleaned up";
}

TEST_F(DesktopTest, BroadcastReachesEveryTopLevelWindow) {
  auto one = Start("Peer One");
  HWND first = lastWindow_;
  auto two = Start("Peer Two");
  EXPECT_NE(first, lastWindow_) << "handles are unique across processes";

  // Static because a window procedure is a plain function pointer, so the lambda cannot capture a
  // local.
  static int localHits = 0;
  localHits = 0;
  WNDCLASSA c{};
  c.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // Counts only the broadcast's own parameters, so other registered messages do not disturb the
    // result.
    if (m >= 0xC000 && wp == 7 && lp == -8) ++localHits;
    return DefWindowProcA(h, m, wp, lp);
  };
  c.lpszClassName = "BroadcastLocal";
  RegisterClassA(&c);
  HWND local = CreateWindowA("BroadcastLocal", "Local", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_TRUE(local);

  ASSERT_TRUE(PostMessageA(HWND_BROADCAST, message_, 7, -8));
  char expected[64];
  std::snprintf(expected, sizeof expected, "msg %u 7 -8", message_);
  EXPECT_EQ(one->NextLine(), expected);
  EXPECT_EQ(two->NextLine(), expected);
  // The local window's copy is delivered only when this process runs its messages, unlike the
  // peers, which run their own.
  EXPECT_TRUE(zelq::automation::RunUntil([] { return localHits == 1; }));
  DestroyWindow(local);
}

TEST_F(DesktopTest, DeviceInterfaceChangesReachRegisteredWindows) {
  auto peer = Start("Pedal Listener", {"device"});
  // Published first on purpose: if the peer were sent this class, its next line would show
  // "other#1" instead of the pedal.
  EXPECT_TRUE(zelq::PublishDeviceInterfaceChange(desktoptest::kOtherClass, true, "\\\\?\\other#1"));
  EXPECT_TRUE(zelq::PublishDeviceInterfaceChange(desktoptest::kInterfaceClass, true, "\\\\?\\zelq#pedal#1"));
  EXPECT_EQ(peer->NextLine(), "device 8000 \\\\?\\zelq#pedal#1") << "another class is not delivered";
  EXPECT_TRUE(zelq::PublishDeviceInterfaceChange(desktoptest::kInterfaceClass, false, "\\\\?\\zelq#pedal#1"));
  // The numbers are hexadecimal event codes: 8000 is the arrival of a device, 8004 its completed
  // removal.
  EXPECT_EQ(peer->NextLine(), "device 8004 \\\\?\\zelq#pedal#1");
}

TEST_F(DesktopTest, DeviceNotificationsTakeOnlyDeviceInterfaceFilters) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "FilterCheck";
  RegisterClassA(&c);
  HWND h = CreateWindowA("FilterCheck", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  // The size is right here, so the refusal can only be due to the device type; below it is the
  // other way round.
  filter.dbcc_devicetype = DBT_DEVTYP_VOLUME;
  EXPECT_EQ(RegisterDeviceNotificationA(h, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_size = 8;
  EXPECT_EQ(RegisterDeviceNotificationA(h, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  filter.dbcc_size = sizeof filter;
  HDEVNOTIFY n = RegisterDeviceNotificationA(h, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(UnregisterDeviceNotification(n));
  // A registration ends once; its handle is no longer accepted afterwards.
  EXPECT_FALSE(UnregisterDeviceNotification(n));
  DestroyWindow(h);
}

TEST_F(DesktopTest, SentKeystrokesReachTheFocusedWindowOfAnotherProcessInOrder) {
  auto peer = Start("Key Target", {"focus"});
  // Keystrokes go to the foreground window, so the peer has to hold it before anything is sent.
  ASSERT_EQ(zelq::DesktopForegroundWindow(), lastWindow_);
  auto key = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
  };
  // Control goes up before Shift, so the two modifiers have to be tracked separately: after that
  // step the peer must see ctrl=0 with shift=1.
  INPUT keys[] = {key(VK_CONTROL, false), key(VK_SHIFT, false), key('B', false),
                  key('B', true),         key(VK_CONTROL, true), key(VK_SHIFT, true)};
  ASSERT_EQ(SendInput(6, keys, sizeof(INPUT)), 6u);
  // Each line gives the virtual key, the scan code, the extended flag and the modifiers after the
  // event. No scan code was supplied, so 29 for key 17 was worked out from the key.
  EXPECT_EQ(peer->NextLine(), "key down 17 29 0 ctrl=1 alt=0 shift=0");
  EXPECT_EQ(peer->NextLine(), "key down 16 42 0 ctrl=1 alt=0 shift=1");
  EXPECT_EQ(peer->NextLine(), "key down 66 48 0 ctrl=1 alt=0 shift=1");
  EXPECT_EQ(peer->NextLine(), "key up 66 48 0 ctrl=1 alt=0 shift=1");
  EXPECT_EQ(peer->NextLine(), "key up 17 29 0 ctrl=0 alt=0 shift=1");
  EXPECT_EQ(peer->NextLine(), "key up 16 42 0 ctrl=0 alt=0 shift=0");

  // The old form, with an extended key and a scan code of the caller's.
  keybd_event(VK_RIGHT, 0, KEYEVENTF_EXTENDEDKEY, 0);
  keybd_event(VK_RIGHT, 0x4D, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(peer->NextLine(), "key down 39 77 1 ctrl=0 alt=0 shift=0");
  EXPECT_EQ(peer->NextLine(), "key up 39 77 1 ctrl=0 alt=0 shift=0");

  INPUT mouse{};
  mouse.type = INPUT_MOUSE;
  // Mouse input is not taken: the count of inserted events is 0.
  EXPECT_EQ(SendInput(1, &mouse, sizeof(INPUT)), 0u);
  EXPECT_EQ(SendInput(1, keys, 3), 0u) << "a wrong record size is refused";
}

TEST_F(DesktopTest, WindowHandlesAreNeverReusedOnTheMachine) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "Unique";
  RegisterClassA(&c);
  std::set<HWND> seen;
  for (int i = 0; i < 300; ++i) {
    HWND h = CreateWindowA("Unique", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    // Each window is destroyed before the next is made, so a scheme that hands out freed values
    // again would fail on the second round.
    EXPECT_TRUE(seen.insert(h).second);
    EXPECT_GE(reinterpret_cast<uintptr_t>(h), 0x10000u);
    EXPECT_LT(reinterpret_cast<uintptr_t>(h), 0x100000000u) << "handles fit 32 bits";
    DestroyWindow(h);
  }
  auto peer = Start("Handle Peer");
  // The peer's handle must also differ from the 300 already destroyed here, so uniqueness holds
  // across processes and over time.
  EXPECT_FALSE(seen.count(lastWindow_));
}

TEST_F(DesktopTest, ARecordIsRewrittenOnlyWhenTheTitleChanges) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "Titled";
  RegisterClassA(&c);
  HWND h = CreateWindowA("Titled", "Mixer", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  char name[64];
  // The record's file name is the handle as 16 hexadecimal digits: 0x10001 gives
  // 0000000000010001.win.
  std::snprintf(name, sizeof name, "/run/desktop/%016" PRIxPTR ".win", reinterpret_cast<uintptr_t>(h));
  const std::string record = std::string(getenv("ZELQ_ROOT")) + name;
  // A write replaces the file: a new inode tells one happened.
  auto inode = [&] {
    struct stat st{};
    // 0 stands for a missing file, which the ASSERT below rules out before inodes are compared.
    return stat(record.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  const ino_t first = inode();
  ASSERT_NE(first, ino_t{0}) << record;
  // Setting the title it already has must not touch the file, so the inode stays.
  SetWindowTextA(h, "Mixer");
  EXPECT_EQ(inode(), first);
  SetWindowTextA(h, "Mixer 2");
  EXPECT_NE(inode(), first);
  EXPECT_EQ(FindWindowA(nullptr, "Mixer 2"), h);
  DestroyWindow(h);
}

}  // namespace
