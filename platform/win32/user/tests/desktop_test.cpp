// The desktop shared between processes: a peer program's window found by its
// title, activated, posted to and broadcast to; device changes; keystrokes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cinttypes>
#include <cstdio>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

#define DESKTOP_TEST_PEER_PROCESS
#include "desktop_test_support.h"
#include "windows.h"
#include "zelq/automation.h"
#include "zelq/desktop.h"
#include "zelq/device_broadcast.h"
#include "zelq/display.h"
#include "zelq/machine.h"
#include "zelq_test.h"

namespace {

using desktoptest::Peer;

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set in the environment as well as called for, because the peers are separate processes and
    // inherit it.
    setenv("ZELQ_HEADLESS", "1", 1);
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    message_ = RegisterWindowMessageA(desktoptest::kMessageName);
  }

  // Starts a peer and reads its "ready" line: its window and its number for the message.
  std::unique_ptr<Peer> Start(const std::string& title, std::vector<std::string> extra = {}) {
    // The title becomes the first argument and the options follow it, as in "Key Target", "focus".
    extra.insert(extra.begin(), title);
    auto peer = std::make_unique<Peer>(zelq::testing::HelperPath("win32_desktop_peer"), extra);
    std::string ready = peer->NextLine();
    uint64_t handle = 0;
    unsigned number = 0;
    EXPECT_EQ(std::sscanf(ready.c_str(), "ready %" SCNu64 " %u", &handle, &number), 2) << ready;
    EXPECT_EQ(number, message_) << "the same registered number in every process";
    // A handle crosses the process border as a plain number. Each Start overwrites this member, so
    // a test with two peers copies the first handle before it starts the second.
    lastWindow_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
    return peer;
  }

  UINT message_ = 0;
  HWND lastWindow_ = nullptr;
};

TEST_F(DesktopTest, RegisteredMessagesAreSharedAndInTheirRange) {
  // Registered messages have the range 0xC000 to 0xFFFF to themselves, apart from the system's
  // messages and a program's own. An empty name gets 0, the mark of failure.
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
  EXPECT_EQ(FindWindowA(nullptr, "Peer Windo"), nullptr) << "titles match exactly";
  EXPECT_TRUE(IsWindow(h));
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(h, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(peer->pid()));

  EXPECT_TRUE(SetForegroundWindow(h));
  EXPECT_EQ(peer->NextLine(), "activate");

  // A negative lParam shows that the sign survives the way to the other process.
  ASSERT_TRUE(PostMessageA(h, message_, 1234, -5));
  char expected[64];
  std::snprintf(expected, sizeof expected, "msg %u 1234 -5", message_);
  EXPECT_EQ(peer->NextLine(), expected);

  // Parameters that point into our memory cannot go there.
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));

  ASSERT_TRUE(PostMessageA(h, WM_CLOSE, 0, 0));
  // Waits for the peer to end before looking again, so the checks that follow do not race with its
  // exit.
  EXPECT_EQ(peer->Wait(), 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), nullptr);
}

TEST_F(DesktopTest, WindowsOfAKilledProcessAreGone) {
  auto peer = Start("Short Lived");
  HWND h = lastWindow_;
  ASSERT_TRUE(IsWindow(h));
  // A killed process has no chance to destroy its windows or take its record away, so from here on
  // the desktop itself must notice that the owner is gone.
  peer->Kill();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindowA(nullptr, "Short Lived"), nullptr);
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

  // Static because a lambda used as a window procedure cannot capture. The line after resets it,
  // since the initialiser runs once per process and the test may be repeated in the same one.
  static int localHits = 0;
  localHits = 0;
  WNDCLASSA c{};
  c.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // Takes the registered range together with both parameters, so the messages of creating the
    // window are not counted.
    if (m >= 0xC000 && wp == 7 && lp == -8) ++localHits;
    return DefWindowProcA(h, m, wp, lp);
  };
  c.lpszClassName = "BroadcastLocal";
  RegisterClassA(&c);
  HWND local =
      CreateWindowA("BroadcastLocal", "Local", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(local);

  ASSERT_TRUE(PostMessageA(HWND_BROADCAST, message_, 7, -8));
  char expected[64];
  std::snprintf(expected, sizeof expected, "msg %u 7 -8", message_);
  EXPECT_EQ(one->NextLine(), expected);
  EXPECT_EQ(two->NextLine(), expected);
  // The local window gets its copy through this thread's own queue, so messages have to be handled
  // here until it arrives; the peers handle theirs and print a line each.
  EXPECT_TRUE(zelq::automation::RunUntil([] { return localHits == 1; }));
  DestroyWindow(local);
}

TEST_F(DesktopTest, DeviceInterfaceChangesReachRegisteredWindows) {
  auto peer = Start("Pedal Listener", {"device"});
  // The foreign class is published first on purpose: if it were delivered, its line would be the
  // first one read below and the comparison would fail. No waiting for something not to happen is
  // needed.
  EXPECT_TRUE(zelq::PublishDeviceInterfaceChange(desktoptest::kOtherClass, true, "\\\\?\\other#1"));
  EXPECT_TRUE(zelq::PublishDeviceInterfaceChange(desktoptest::kInterfaceClass, true, "\\\\?\\zelq#pedal#1"));
  // The number is the event in hex: 8000 is DBT_DEVICEARRIVAL, and 8004 below is
  // DBT_DEVICEREMOVECOMPLETE.
  EXPECT_EQ(peer->NextLine(), "device 8000 \\\\?\\zelq#pedal#1") << "another class is not delivered";
  EXPECT_TRUE(zelq::PublishDeviceInterfaceChange(desktoptest::kInterfaceClass, false, "\\\\?\\zelq#pedal#1"));
  EXPECT_EQ(peer->NextLine(), "device 8004 \\\\?\\zelq#pedal#1");
}

TEST_F(DesktopTest, DeviceNotificationsTakeOnlyDeviceInterfaceFilters) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "FilterCheck";
  RegisterClassA(&c);
  HWND h = CreateWindowA("FilterCheck", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // One field is wrong at a time: first the right size with a volume type, then the right type
  // with a size of 8, and last both right. The second unregistering fails because the first one
  // used the handle up.
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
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
  EXPECT_FALSE(UnregisterDeviceNotification(n));
  DestroyWindow(h);
}

TEST_F(DesktopTest, SentKeystrokesReachTheFocusedWindowOfAnotherProcessInOrder) {
  auto peer = Start("Key Target", {"focus"});
  // Keystrokes go to the foreground window, so the peer has to be in front before any are sent.
  ASSERT_EQ(zelq::DesktopForegroundWindow(), lastWindow_);
  auto key = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
  };
  // The scan codes are left at 0, yet the peer reports 29, 42 and 48: they are filled in from the
  // virtual keys 17, 16 and 66. Ctrl is released before Shift, so the order of the releases can be
  // told from that of the presses.
  INPUT keys[] = {key(VK_CONTROL, false), key(VK_SHIFT, false),  key('B', false),
                  key('B', true),         key(VK_CONTROL, true), key(VK_SHIFT, true)};
  ASSERT_EQ(SendInput(6, keys, sizeof(INPUT)), 6u);
  // The modifiers are those after the key took effect: Ctrl's own press already shows ctrl=1, and
  // its release shows ctrl=0 while Shift is still held.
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
  EXPECT_EQ(SendInput(1, &mouse, sizeof(INPUT)), 0u);
  EXPECT_EQ(SendInput(1, keys, 3), 0u) << "a wrong record size is refused";
}

TEST_F(DesktopTest, WindowHandlesAreNeverReusedOnTheMachine) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "Unique";
  RegisterClassA(&c);
  std::set<HWND> seen;
  // Each window is destroyed before the next is made, so an allocator that gave freed handles out
  // again would soon repeat one and insert would report false. The peer's handle must be new to
  // the set as well.
  for (int i = 0; i < 300; ++i) {
    HWND h = CreateWindowA("Unique", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    EXPECT_TRUE(seen.insert(h).second);
    EXPECT_GE(reinterpret_cast<uintptr_t>(h), 0x10000u);
    EXPECT_LT(reinterpret_cast<uintptr_t>(h), 0x100000000u) << "handles fit 32 bits";
    DestroyWindow(h);
  }
  auto peer = Start("Handle Peer");
  EXPECT_FALSE(seen.count(lastWindow_));
}

// A datagram as any program of the user can write it to a desktop socket,
// laid out by hand: the receiver must take nothing on trust.
struct RawPacket {
  uint32_t magic = 0x4B50445A;
  uint16_t version = 1;
  uint16_t kind = 1;  // 1 post, 2 broadcast, 3 activate, 4 key, 5 device change
  uint64_t window = 0;
  uint32_t message = 0;
  uint32_t flags = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  uint8_t guid[16] = {};
  uint32_t nameLength = 0;
  uint32_t reserved = 0;
  char16_t name[260] = {};
};
// The fields add up without padding: 64 bytes up to the name, then 260 characters of two bytes,
// 584 in all. A changed field that broke the layout would stop the build here.
static_assert(sizeof(RawPacket) == 584);

bool SendRaw(pid_t pid, const void* bytes, size_t size) {
  std::string path = (zelq::RunDir() / "desktop" / (std::to_string(pid) + ".sock")).string();
  // A datagram arrives whole or not at all, and each receiver has a socket named after its process
  // id. True means the bytes were handed over, not that the receiver accepted them.
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  bool sent = sendto(fd, bytes, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
              static_cast<ssize_t>(size);
  close(fd);
  return sent;
}

TEST_F(DesktopTest, HostileDatagramsAreDroppedByTheReceiver) {
  auto peer = Start("Raw Target", {"child"});
  const HWND h = lastWindow_;
  const uint64_t window = reinterpret_cast<uintptr_t>(h);
  uint64_t child = 0;
  ASSERT_EQ(std::sscanf(peer->NextLine().c_str(), "child %" SCNu64, &child), 1);
  constexpr int64_t kWild = 0x10;  // an address nobody may write or read
  struct Row {
    const char* what;
    RawPacket packet;
  };
  auto post = [](uint64_t to, uint32_t message, uint64_t wParam, int64_t lParam) {
    RawPacket p;
    p.window = to;
    p.message = message;
    p.wParam = wParam;
    p.lParam = lParam;
    return p;
  };
  // Takes the packet by value, changes it and returns it, so a row can start from a well-formed
  // post and spoil one thing.
  auto with = [](RawPacket p, auto change) {
    change(p);
    return p;
  };
  // The first rows hold messages whose parameters would be taken for pointers or handles, then
  // come bad numbers and destinations, then headers that contradict themselves. Many of the latter
  // carry WM_CLOSE to the peer's real window: if such a packet were accepted, the peer would close
  // and the good message sent at the end would not be answered.
  const Row rows[] = {
      {"WM_SETTEXT with a wild pointer", post(window, WM_SETTEXT, 0, kWild)},
      {"WM_GETTEXT into a wild address", post(window, WM_GETTEXT, 64, kWild)},
      {"WM_SETICON with a made-up handle", post(window, WM_SETICON, ICON_BIG, kWild)},
      {"WM_COMMAND naming a control", post(window, WM_COMMAND, 1, kWild)},
      {"WM_ERASEBKGND with a made-up context", post(window, WM_ERASEBKGND, kWild, 0)},
      {"a control's message to a child window", post(child, TBM_GETTHUMBRECT, 0, kWild)},
      {"a message number past 16 bits", post(window, 0x1C000, 1, 2)},
      {"a window of no one", post(0x7FFFFFFE, WM_CLOSE, 0, 0)},
      {"a broadcast WM_SETTEXT", with(post(0, WM_SETTEXT, 0, kWild), [](RawPacket& p) { p.kind = 2; })},
      {"a broadcast naming a window", with(post(window, WM_CLOSE, 0, 0), [](RawPacket& p) { p.kind = 2; })},
      {"an unknown kind", with(post(window, WM_CLOSE, 0, 0), [](RawPacket& p) { p.kind = 9; })},
      {"a later version", with(post(window, WM_CLOSE, 0, 0), [](RawPacket& p) { p.version = 2; })},
      {"the reserved word set", with(post(window, WM_CLOSE, 0, 0), [](RawPacket& p) { p.reserved = 1; })},
      {"a post with flags", with(post(window, WM_CLOSE, 0, 0), [](RawPacket& p) { p.flags = 1; })},
      {"a post with a name", with(post(window, WM_CLOSE, 0, 0), [](RawPacket& p) { p.name[3] = u'x'; })},
      {"an activation with a message", with(post(window, WM_CLOSE, 0, 0), [](RawPacket& p) { p.kind = 3; })},
      {"a key of no key", with(RawPacket{}, [](RawPacket& p) { p.kind = 4; })},
      {"a key past 255", with(post(0, 0x1FF, 0, 0), [](RawPacket& p) { p.kind = 4; })},
      {"a device name past its room", with(RawPacket{},
                                           [](RawPacket& p) {
                                             p.kind = 5;
                                             p.nameLength = 0xFFFFFFFF;
                                           })},
      {"a device name with bytes past its length", with(RawPacket{},
                                                        [](RawPacket& p) {
                                                          p.kind = 5;
                                                          // One character is declared but the last of the 260
                                                          // is set as well, so checking the length alone would
                                                          // let this packet through.
                                                          p.nameLength = 1;
                                                          p.name[0] = u'a';
                                                          p.name[259] = u'b';
                                                        })},
  };
  for (const Row& row : rows) EXPECT_TRUE(SendRaw(peer->pid(), &row.packet, sizeof row.packet)) << row.what;
  const RawPacket good = post(window, message_, 5, 6);
  // 583 bytes, one less than a packet, and then 3, which do not even fill the first field.
  EXPECT_TRUE(SendRaw(peer->pid(), &good, sizeof good - 1)) << "a short datagram";
  EXPECT_TRUE(SendRaw(peer->pid(), &good, 3));
  // Packets are handled in order: when the good one has arrived, every one
  // before it was dropped without a word or a crash.
  ASSERT_TRUE(SendRaw(peer->pid(), &good, sizeof good));
  char expected[64];
  std::snprintf(expected, sizeof expected, "msg %u 5 6", message_);
  EXPECT_EQ(peer->NextLine(), expected);
  EXPECT_EQ(FindWindowA(nullptr, "Raw Target"), h) << "the title is as it was";

  // The sender refuses the same messages before they leave.
  for (auto [message, lParam] : {std::pair<UINT, LPARAM>{WM_SETICON, kWild}, {WM_COMMAND, kWild}, {WM_ERASEBKGND, 0}}) {
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(h, message, 0, lParam)) << message;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  }
  ASSERT_TRUE(PostMessageA(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(peer->Wait(), 0);
}

// What any program of the user can leave in the desktop's folder: pipes that
// would hold an open forever and links, named as records. The desktop reads
// past them.
TEST_F(DesktopTest, PlantedRecordFilesNeitherHangNorMislead) {
  auto peer = Start("Planted Peer");
  const std::filesystem::path folder = zelq::RunDir() / "desktop";
  ASSERT_EQ(mkfifo((folder / "00000000000fff00.win").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder / "999999.proc").c_str(), 0600), 0);
  // The real file has to go first, since mkfifo fails on a name that exists.
  std::filesystem::remove(folder / "foreground");
  ASSERT_EQ(mkfifo((folder / "foreground").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (folder / "00000000000fff02.win").c_str()), 0);
  struct Seen {
    std::atomic<bool> done{false};
    HWND found = nullptr;
    size_t windows = 0;
  };
  // The thread is detached because a planted pipe could hold it forever and a join would then hang
  // the test. It shares ownership of the results, so they outlive a test that gives up waiting.
  auto seen = std::make_shared<Seen>();
  std::thread([seen] {
    seen->found = FindWindowA(nullptr, "Planted Peer");
    seen->windows = zelq::DesktopWindows().size();
    zelq::DesktopForegroundWindow();
    PostMessageA(HWND_BROADCAST, WM_NULL, 0, 0);
    // Stored last: once the test sees it true, the plain members written before it can be read
    // from the other thread.
    seen->done = true;
  }).detach();
  ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return seen->done.load(); })) << "a planted pipe held the desktop";
  EXPECT_EQ(seen->found, lastWindow_);
  EXPECT_EQ(seen->windows, 1u);
  ASSERT_TRUE(PostMessageA(lastWindow_, WM_CLOSE, 0, 0));
  EXPECT_EQ(peer->Wait(), 0);
}

TEST_F(DesktopTest, ARecordIsRewrittenOnlyWhenTheTitleChanges) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "Titled";
  RegisterClassA(&c);
  HWND h = CreateWindowA("Titled", "Mixer", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  char name[64];
  // The record is named by the handle in 16 hex digits padded with zeros, so handle 0x10000 would
  // be 0000000000010000.win.
  std::snprintf(name, sizeof name, "/run/desktop/%016" PRIxPTR ".win", reinterpret_cast<uintptr_t>(h));
  const std::string record = std::string(getenv("ZELQ_ROOT")) + name;
  // A write replaces the file: a new inode tells one happened.
  auto inode = [&] {
    struct stat st {};
    return stat(record.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  const ino_t first = inode();
  ASSERT_NE(first, ino_t{0}) << record;
  SetWindowTextA(h, "Mixer");
  EXPECT_EQ(inode(), first);
  SetWindowTextA(h, "Mixer 2");
  EXPECT_NE(inode(), first);
  EXPECT_EQ(FindWindowA(nullptr, "Mixer 2"), h);
  DestroyWindow(h);
}

// A record is replaced whole, with nothing left behind in the folder, and
// what else stands at its name (a directory) is left as it is.
TEST_F(DesktopTest, AReplacedRecordLeavesNothingBehindAndADirectoryInItsWayStays) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "Replaced";
  RegisterClassA(&c);
  HWND h = CreateWindowA("Replaced", "One", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  char name[64];
  std::snprintf(name, sizeof name, "%016" PRIxPTR ".win", reinterpret_cast<uintptr_t>(h));
  const std::filesystem::path folder = zelq::RunDir() / "desktop", record = folder / name;
  auto leftovers = [&] {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      n += e.path().filename().string().find(".tmp") != std::string::npos;
    return n;
  };
  for (const char* title : {"Two", "Three"}) {
    SetWindowTextA(h, title);
    EXPECT_EQ(FindWindowA(nullptr, title), h);
    EXPECT_TRUE(std::filesystem::is_regular_file(record));
    EXPECT_EQ(leftovers(), 0u);
  }
  // A directory now stands where the record was, and a file cannot be renamed over it. Setting the
  // title therefore cannot store the record, and what counts is that the directory stays and the
  // temporary file is taken away.
  ASSERT_TRUE(std::filesystem::remove(record));
  ASSERT_TRUE(std::filesystem::create_directory(record));
  SetWindowTextA(h, "Four");
  EXPECT_TRUE(std::filesystem::is_directory(record));
  EXPECT_EQ(leftovers(), 0u);
  // Removes the planted directory before the window goes, so nothing of it is left in the folder.
  std::filesystem::remove(record);
  DestroyWindow(h);
}

}  // namespace
