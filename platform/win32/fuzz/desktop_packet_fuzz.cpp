// Datagrams on a desktop socket as any program of the user can write them,
// handed to the receiver after the sender's user was checked. A window and
// its child are there to be reached: handle 1 in a packet names the window,
// 2 the child. What the receiver posts is dispatched before the next input.
#include <cstring>

#include "desktop_channel.h"
#include "desktop_internal.h"
#include "fuzz_support.h"
#include "windows.h"
#include "zelq/display.h"

namespace {

HWND g_window = nullptr;
HWND g_child = nullptr;

void MakeWindows() {
  if (g_window && IsWindow(g_window)) return;
  g_window = CreateWindowExW(0, u"FuzzTarget", u"Fuzz Target", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
  g_child =
      CreateWindowExA(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, g_window, nullptr, nullptr, nullptr);
  ShowWindow(g_window, SW_SHOW);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::fuzz::ScratchRoot();
  zelq::UseHeadlessDisplay();
  WNDCLASSW c{};
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"FuzzTarget";
  RegisterClassW(&c);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeWindows();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  constexpr size_t kWindowAt = offsetof(zelq::desktop::Packet, window);
  if (bytes.size() >= kWindowAt + 8) {
    uint64_t window;
    std::memcpy(&window, bytes.data() + kWindowAt, sizeof window);
    if (window == 1 || window == 2) {
      window = reinterpret_cast<uintptr_t>(window == 1 ? g_window : g_child);
      std::memcpy(bytes.data() + kWindowAt, &window, sizeof window);
    }
  }
  zelq::desktop::ReceiveDatagram(bytes.data(), bytes.size());
  MSG msg;
  for (int i = 0; i < 64 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
