// Another program on the desktop for the cross-process tests: a top-level
// window titled argv[1] that reports what reaches it on stdout, one line each.
//
//   desktop_peer <title> [focus] [device <guid-index>] [child]
//
// "focus" makes it the foreground window; "device" registers it for the
// interface class the tests use; "child" gives it a trackbar. Lines:
//   ready <hwnd> <registered message>
//   child <hwnd>                            after ready, with "child"
//   activate
//   msg <number> <wParam> <lParam>          a registered or WM_APP+ message
//   key <down|up> <vk> <scan> <extended> ctrl=<0|1> alt=<0|1> shift=<0|1>
//   device <event hex> <name>
// WM_CLOSE ends it.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "desktop_test_support.h"
#include "windows.h"

namespace {

UINT g_registered = 0;
bool g_ready = false;

void Line(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  char buffer[512];
  switch (m) {
    case WM_ACTIVATE:
      if (g_ready && LOWORD(wp) != WA_INACTIVE) Line("activate");
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      std::snprintf(buffer, sizeof buffer, "key %s %u %u %u ctrl=%d alt=%d shift=%d",
                    m == WM_KEYDOWN || m == WM_SYSKEYDOWN ? "down" : "up", static_cast<unsigned>(wp),
                    static_cast<unsigned>((lp >> 16) & 0xFF), static_cast<unsigned>((lp >> 24) & 1),
                    GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0, GetKeyState(VK_SHIFT) < 0);
      Line(buffer);
      return 0;
    case WM_DEVICECHANGE: {
      auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lp);
      std::snprintf(buffer, sizeof buffer, "device %x %s", static_cast<unsigned>(wp),
                    record && record->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE ? record->dbcc_name : "?");
      Line(buffer);
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  if (m >= 0xC000 || (m >= WM_APP && m < 0xC000)) {
    std::snprintf(buffer, sizeof buffer, "msg %u %" PRIu64 " %" PRId64, m, static_cast<uint64_t>(wp),
                  static_cast<int64_t>(lp));
    Line(buffer);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bool focus = false, device = false, child = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "focus") == 0) focus = true;
    if (std::strcmp(argv[i], "device") == 0) device = true;
    if (std::strcmp(argv[i], "child") == 0) child = true;
  }
  g_registered = RegisterWindowMessageA(desktoptest::kMessageName);
  WNDCLASSA c{};
  c.lpfnWndProc = Proc;
  c.lpszClassName = "DesktopPeer";
  RegisterClassA(&c);
  HWND h = CreateWindowExA(0, "DesktopPeer", argv[1], WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr, nullptr,
                           nullptr);
  if (!h) return 3;
  if (device) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = desktoptest::kInterfaceClass;
    if (!RegisterDeviceNotificationA(h, &filter, DEVICE_NOTIFY_WINDOW_HANDLE)) return 4;
  }
  ShowWindow(h, focus ? SW_SHOW : SW_SHOWNOACTIVATE);
  if (focus) SetForegroundWindow(h);
  char ready[96];
  std::snprintf(ready, sizeof ready, "ready %" PRIu64 " %u", static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h)),
                g_registered);
  g_ready = true;
  Line(ready);
  if (child) {
    HWND bar =
        CreateWindowExA(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, h, nullptr, nullptr, nullptr);
    if (!bar) return 5;
    std::snprintf(ready, sizeof ready, "child %" PRIu64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bar)));
    Line(ready);
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
