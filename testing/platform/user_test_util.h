// Shared pieces of the window-system tests: a window class that records the
// messages it gets.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "windows.h"
#include "zelq/automation.h"
#include "zelq/display.h"

namespace usertest {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Windows of class "Recorder" log every message into log(); a test may hook
// messages with onMessage (answering true means handled, with result).
struct Recorder {
  static std::vector<Seen>& log() {
    static std::vector<Seen> l;
    return l;
  }
  static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>& onMessage() {
    static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> f;
    return f;
  }
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    log().push_back({h, m, wp, lp});
    LRESULT r = 0;
    if (onMessage() && onMessage()(h, m, wp, lp, &r)) return r;
    return DefWindowProcW(h, m, wp, lp);
  }
  // Messages of one kind, in order.
  static std::vector<Seen> Of(std::initializer_list<UINT> kinds) {
    std::vector<Seen> out;
    for (auto& s : log())
      for (UINT k : kinds)
        if (s.message == k) out.push_back(s);
    return out;
  }
};

// Registers the recorder class (with or without double-clicks) for the
// test and destroys every window it made at the end.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    Recorder::log().clear();
    Recorder::onMessage() = nullptr;
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = Recorder::Proc;
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    c.lpszClassName = u"Recorder";
    ASSERT_NE(RegisterClassExW(&c), 0);
    c.style = 0;
    c.lpszClassName = u"PlainRecorder";
    ASSERT_NE(RegisterClassExW(&c), 0);
  }
  void TearDown() override {
    Recorder::onMessage() = nullptr;
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    zelq::automation::Pump();
    UnregisterClassW(u"Recorder", nullptr);
    UnregisterClassW(u"PlainRecorder", nullptr);
    Recorder::onMessage() = nullptr;
  }
  HWND Make(const char16_t* cls = u"Recorder", DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
            RECT r = {100, 100, 420, 340}, HWND parent = nullptr, int id = 0) {
    HWND h = CreateWindowExW(0, cls, u"test", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (h) made_.push_back(h);
    return h;
  }
  std::vector<HWND> made_;
};

}  // namespace usertest
