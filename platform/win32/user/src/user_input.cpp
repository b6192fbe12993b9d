// Mouse and keyboard input: routing raw events to threads and windows,
// double-clicks, key state, focus, capture, activation and the cursor.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "user_backend.h"
#include "desktop_internal.h"
#include "user_internal.h"
#include "win32/errors.h"
#include "win32/synch.h"

namespace zelq::user {
namespace {

// Carries raw mouse, key and window events to the thread that owns the target window and turns
// them into messages there. The Inject functions record the shared state under its lock and post
// an event to a queue; CookInput later makes a message of it, or returns false when none results.
// Each queue has its own focus, active window, capture and key table, while InputState holds what
// all threads share. Activation, focus and capture calls update this state before they send
// notices, and check handles again afterwards, because a window procedure may destroy windows or
// move the focus.
struct InputState {
  std::mutex lock;
  // Key state as events arrive, ahead of the queues' own tables, which change when a thread takes
  // the event. The high bit means down, the low bit is the toggle.
  std::array<BYTE, 256> async{};
  POINT cursor{400, 300};
  // The pointer shows while this is 0 or more.
  int cursorCount = 0;
  // The foreground and capture windows repeat what one thread's queue holds, so that InjectMouse
  // and InjectKey can choose a queue from any thread.
  HWND foreground = nullptr;
  HWND capture = nullptr;
  // The thread that took the last mouse event: a capture it is about to set
  // decides where the next events go, so they wait in its queue.
  std::weak_ptr<MessageQueue> mouseThread;
};

InputState& state() {
  static InputState* s = new InputState;
  return *s;
}

// One row of the key table. Lookups take the first match, so the order of rows counts: VK_RETURN
// finds the main Enter before Num Enter, and VK_SHIFT finds the left key, scan 0x2A, before the
// right one, 0x36.
struct KeyEntry {
  UINT vk;
  UINT scan;
  bool extended;
  UINT linux;
  const char* name;
};

// The US keyboard: virtual key, set-1 scan code, extended flag, Linux key code.
constexpr KeyEntry kKeys[] = {
    {VK_ESCAPE, 0x01, false, 1, "Esc"},
    {'1', 0x02, false, 2, "1"},
    {'2', 0x03, false, 3, "2"},
    {'3', 0x04, false, 4, "3"},
    {'4', 0x05, false, 5, "4"},
    {'5', 0x06, false, 6, "5"},
    {'6', 0x07, false, 7, "6"},
    {'7', 0x08, false, 8, "7"},
    {'8', 0x09, false, 9, "8"},
    {'9', 0x0A, false, 10, "9"},
    {'0', 0x0B, false, 11, "0"},
    {VK_OEM_MINUS, 0x0C, false, 12, "-"},
    {VK_OEM_PLUS, 0x0D, false, 13, "="},
    {VK_BACK, 0x0E, false, 14, "Backspace"},
    {VK_TAB, 0x0F, false, 15, "Tab"},
    {'Q', 0x10, false, 16, "Q"},
    {'W', 0x11, false, 17, "W"},
    {'E', 0x12, false, 18, "E"},
    {'R', 0x13, false, 19, "R"},
    {'T', 0x14, false, 20, "T"},
    {'Y', 0x15, false, 21, "Y"},
    {'U', 0x16, false, 22, "U"},
    {'I', 0x17, false, 23, "I"},
    {'O', 0x18, false, 24, "O"},
    {'P', 0x19, false, 25, "P"},
    {VK_OEM_4, 0x1A, false, 26, "["},
    {VK_OEM_6, 0x1B, false, 27, "]"},
    {VK_RETURN, 0x1C, false, 28, "Enter"},
    {VK_CONTROL, 0x1D, false, 29, "Ctrl"},
    {'A', 0x1E, false, 30, "A"},
    {'S', 0x1F, false, 31, "S"},
    {'D', 0x20, false, 32, "D"},
    {'F', 0x21, false, 33, "F"},
    {'G', 0x22, false, 34, "G"},
    {'H', 0x23, false, 35, "H"},
    {'J', 0x24, false, 36, "J"},
    {'K', 0x25, false, 37, "K"},
    {'L', 0x26, false, 38, "L"},
    {VK_OEM_1, 0x27, false, 39, ";"},
    {VK_OEM_7, 0x28, false, 40, "'"},
    {VK_OEM_3, 0x29, false, 41, "`"},
    {VK_SHIFT, 0x2A, false, 42, "Shift"},
    {VK_OEM_5, 0x2B, false, 43, "\\"},
    {'Z', 0x2C, false, 44, "Z"},
    {'X', 0x2D, false, 45, "X"},
    {'C', 0x2E, false, 46, "C"},
    {'V', 0x2F, false, 47, "V"},
    {'B', 0x30, false, 48, "B"},
    {'N', 0x31, false, 49, "N"},
    {'M', 0x32, false, 50, "M"},
    {VK_OEM_COMMA, 0x33, false, 51, ","},
    {VK_OEM_PERIOD, 0x34, false, 52, "."},
    {VK_OEM_2, 0x35, false, 53, "/"},
    {VK_SHIFT, 0x36, false, 54, "Right Shift"},
    {VK_MULTIPLY, 0x37, false, 55, "Num *"},
    {VK_MENU, 0x38, false, 56, "Alt"},
    {VK_SPACE, 0x39, false, 57, "Space"},
    {VK_CAPITAL, 0x3A, false, 58, "Caps Lock"},
    {VK_F1, 0x3B, false, 59, "F1"},
    {VK_F2, 0x3C, false, 60, "F2"},
    {VK_F3, 0x3D, false, 61, "F3"},
    {VK_F4, 0x3E, false, 62, "F4"},
    {VK_F5, 0x3F, false, 63, "F5"},
    {VK_F6, 0x40, false, 64, "F6"},
    {VK_F7, 0x41, false, 65, "F7"},
    {VK_F8, 0x42, false, 66, "F8"},
    {VK_F9, 0x43, false, 67, "F9"},
    {VK_F10, 0x44, false, 68, "F10"},
    {VK_NUMLOCK, 0x45, true, 69, "Num Lock"},
    {VK_SCROLL, 0x46, false, 70, "Scroll Lock"},
    {VK_NUMPAD7, 0x47, false, 71, "Num 7"},
    {VK_NUMPAD8, 0x48, false, 72, "Num 8"},
    {VK_NUMPAD9, 0x49, false, 73, "Num 9"},
    {VK_SUBTRACT, 0x4A, false, 74, "Num -"},
    {VK_NUMPAD4, 0x4B, false, 75, "Num 4"},
    {VK_NUMPAD5, 0x4C, false, 76, "Num 5"},
    {VK_NUMPAD6, 0x4D, false, 77, "Num 6"},
    {VK_ADD, 0x4E, false, 78, "Num +"},
    {VK_NUMPAD1, 0x4F, false, 79, "Num 1"},
    {VK_NUMPAD2, 0x50, false, 80, "Num 2"},
    {VK_NUMPAD3, 0x51, false, 81, "Num 3"},
    {VK_NUMPAD0, 0x52, false, 82, "Num 0"},
    {VK_DECIMAL, 0x53, false, 83, "Num Del"},
    {VK_OEM_102, 0x56, false, 86, "\\"},
    {VK_F11, 0x57, false, 87, "F11"},
    {VK_F12, 0x58, false, 88, "F12"},
    {VK_RETURN, 0x1C, true, 96, "Num Enter"},
    {VK_CONTROL, 0x1D, true, 97, "Right Ctrl"},
    {VK_DIVIDE, 0x35, true, 98, "Num /"},
    {VK_SNAPSHOT, 0x37, true, 99, "Prnt Scrn"},
    {VK_MENU, 0x38, true, 100, "Right Alt"},
    {VK_HOME, 0x47, true, 102, "Home"},
    {VK_UP, 0x48, true, 103, "Up"},
    {VK_PRIOR, 0x49, true, 104, "Page Up"},
    {VK_LEFT, 0x4B, true, 105, "Left"},
    {VK_RIGHT, 0x4D, true, 106, "Right"},
    {VK_END, 0x4F, true, 107, "End"},
    {VK_DOWN, 0x50, true, 108, "Down"},
    {VK_NEXT, 0x51, true, 109, "Page Down"},
    {VK_INSERT, 0x52, true, 110, "Insert"},
    {VK_DELETE, 0x53, true, 111, "Delete"},
    {VK_PAUSE, 0x45, false, 119, "Pause"},
    {VK_LWIN, 0x5B, true, 125, "Left Windows"},
    {VK_RWIN, 0x5C, true, 126, "Right Windows"},
    {VK_APPS, 0x5D, true, 127, "Application"},
};

// The left/right key behind a generic modifier event, and the generic key of a sided one.
UINT Sided(UINT vk, UINT scan, bool extended) {
  switch (vk) {
    case VK_SHIFT:
      // Neither Shift key is extended, so the scan code tells them apart; Ctrl and Alt share a
      // scan code and differ in the extended flag.
      return scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
      return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
      return extended ? VK_RMENU : VK_LMENU;
  }
  // Zero tells ApplyKey that the key has no left and right form.
  return 0;
}

UINT Generic(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
  }
  return vk;
}

// Applies a key event to a key-state table: high bit down, low bit toggled on each press.
void ApplyKey(std::array<BYTE, 256>& keys, UINT vk, UINT scan, bool extended, bool down) {
  // The toggle flips on the change from up to down alone, so auto-repeat leaves it as it is. Caps
  // Lock goes 0x00, 0x81 while held, 0x01 after release, then 0x80 and 0x00 with the next press.
  auto set = [&](UINT k) {
    if (down) {
      if (!(keys[k] & 0x80)) keys[k] ^= 1;
      keys[k] |= 0x80;
    } else {
      keys[k] &= static_cast<BYTE>(~0x80);
    }
  };
  UINT generic = Generic(vk);
  // A code that Generic changes is already sided; otherwise the side comes from the scan code and
  // the extended flag.
  UINT sided = vk != generic ? vk : Sided(vk, scan, extended);
  if (sided) {
    set(sided);
    // Each right-hand code directly follows its left-hand one, hence left + 1. The generic key
    // stays down while either side is: with both Shift keys held, letting go of one leaves
    // VK_SHIFT down.
    UINT left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    bool any = (keys[left] & 0x80) || (keys[left + 1] & 0x80);
    if (any) {
      if (!(keys[generic] & 0x80)) keys[generic] ^= 1;
      keys[generic] |= 0x80;
    } else {
      keys[generic] &= static_cast<BYTE>(~0x80);
    }
  } else {
    set(vk);
  }
}

// Reads the generic Shift and Ctrl entries, which ApplyKey keeps in step with both sides. Mouse
// buttons sit in the same table under their virtual key codes.
UINT MkFlags(const std::array<BYTE, 256>& keys) {
  UINT mk = 0;
  if (keys[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
  return mk;
}

// Goes down to the deepest child at the point, taking the first match in the list at each level.
// Hidden and disabled children are passed over, so the point falls to a sibling or to the parent
// itself.
HWND ChildUnder(const std::shared_ptr<Window>& w, POINT screen) {
  for (HWND c : w->children) {
    auto k = FindQuiet(c);
    if (!k || !(k->style & WS_VISIBLE) || (k->style & WS_DISABLED)) continue;
    if (Contains(WindowRectOnScreen(*k), screen)) return ChildUnder(k, screen);
  }
  return w->handle;
}

// The window under the point for routing; disabled windows (the owner of a
// modal dialog) stop the search so that the click is not given to what lies
// beneath.
HWND RoutingTarget(POINT screen, bool* disabled) {
  *disabled = false;
  // The first window in the list that is shown, not minimized and contains the point wins. A
  // top-level window's rect is already in screen coordinates.
  for (HWND h : TopLevelWindows()) {
    auto w = FindQuiet(h);
    if (!w || !(w->style & WS_VISIBLE) || w->minimized || !Contains(w->rect, screen)) continue;
    if (w->style & WS_DISABLED) {
      *disabled = true;
      // The handle is still returned, so InjectMouse can post to the window's queue; CookMouse
      // sees the flag and drops the event.
      return h;
    }
    return ChildUnder(w, screen);
  }
  return nullptr;
}

std::shared_ptr<MessageQueue> QueueOf(HWND h) {
  auto w = FindQuiet(h);
  return w ? w->queue : nullptr;
}

// Picks the target from the capture or the point, asks it for a hit test, activates its top-level
// window on a press, then builds the message. Returns false when the event is used up without one.
// Several steps call window procedures, so the target is checked again after them.
bool CookMouse(MessageQueue& q, const InputEvent& e, MSG* msg) {
  HWND target = nullptr;
  int hit = HTCLIENT;
  bool captured = q.capture && IsWindow(q.capture);
  // The wheel goes to the focus, not to the window under the pointer, and its
  // position is in screen coordinates unlike every other mouse message.
  if (e.kind == InputEvent::kWheel) {
    target = q.focus && IsWindow(q.focus) ? q.focus : q.active;
    // With neither a focus nor an active window, the wheel event is dropped.
    if (!target) return false;
    *msg = {target, WM_MOUSEWHEEL, MAKEWPARAM(e.mk, e.wheel), MAKELPARAM(e.screen.x, e.screen.y), e.time, e.screen};
    return true;
  }
  if (captured) {
    // A captured mouse skips the hit test, so hit stays HTCLIENT: the holder gets client messages
    // even for points outside it, with coordinates that may be negative.
    target = q.capture;
  } else {
    bool disabled;
    target = RoutingTarget(e.screen, &disabled);
    if (!target || disabled) return false;
    auto owner = QueueOf(target);
    // Input belongs to the thread of the window it lands on: a click on
    // another thread's window moves to that thread's queue.
    if (owner && owner.get() != &q) {
      owner->PostInput(e);
      return false;
    }
    // HTTRANSPARENT passes the click to what lies beneath within the same
    // thread (here: the parent), which is how a group box lets its contents
    // be clicked.
    for (;;) {
      hit = static_cast<int>(Send(target, WM_NCHITTEST, 0, MAKELPARAM(e.screen.x, e.screen.y)));
      if (hit != HTTRANSPARENT) break;
      auto w = FindQuiet(target);
      // The climb ends at a top-level window; if that too answers HTTRANSPARENT, the event is
      // dropped below.
      if (!w || !w->child()) break;
      target = w->parent;
    }
    if (hit == HTNOWHERE || hit == HTERROR || hit == HTTRANSPARENT || !IsWindow(target)) return false;
  }
  bool down = e.kind == InputEvent::kButtonDown, up = e.kind == InputEvent::kButtonUp;
  if (down && !captured) {
    HWND top = TopLevelOf(target);
    auto t = FindQuiet(top);
    // Activation comes before the press is recorded or its message is built. Its notices run
    // window procedures that may destroy the target, hence the check that follows.
    if (t && top != q.active && !(t->exStyle & WS_EX_NOACTIVATE)) Activate(top, WA_CLICKACTIVE);
    if (!IsWindow(target)) return false;
  }
  // The queue's table changes when the event is taken, so GetKeyState agrees with the message
  // being handled and not with the hardware at this moment.
  if (down || up) {
    if (down)
      q.keys[e.button] |= 0x80;
    else
      q.keys[e.button] &= static_cast<BYTE>(~0x80);
  }
  auto w = FindQuiet(target);
  bool client = hit == HTCLIENT;
  UINT message;
  // The messages for left, right and middle lie three apart: WM_LBUTTONDOWN is 0x201, so right
  // gives 0x201 + 3 = 0x204 and middle 0x207. The non-client messages follow the same step.
  int button = e.button == VK_RBUTTON ? 1 : e.button == VK_MBUTTON ? 2 : 0;
  if (e.kind == InputEvent::kMouseMove) {
    message = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
  } else if (down) {
    message = (client ? WM_LBUTTONDOWN : WM_NCLBUTTONDOWN) + 3 * button;
    if (client) {
      auto& last = q.lastClick;
      int dx = e.screen.x - last.pt.x, dy = e.screen.y - last.pt.y;
      // The metrics give the full width and height of an area centred on the first press, so half
      // of each is allowed to either side.
      bool near =
          std::abs(dx) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 && std::abs(dy) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
      // A second press turns into a double-click only for classes that ask
      // for them (CS_DBLCLKS); the others get two plain presses. The third
      // press starts over rather than make a second double-click.
      if (last.hwnd == target && last.button == e.button && e.time - last.time <= GetDoubleClickTime() && near &&
          (w->cls->style & CS_DBLCLKS)) {
        message = WM_LBUTTONDBLCLK + 3 * button;
        last = {};
      } else {
        last = {target, e.button, e.time, e.screen};
      }
    }
  } else {
    message = (client ? WM_LBUTTONUP : WM_NCLBUTTONUP) + 3 * button;
  }
  LPARAM lp;
  WPARAM wp;
  if (client) {
    // Client messages carry a position relative to the client area and the button and key flags;
    // non-client ones carry the screen position and the hit-test code.
    POINT o = ClientOriginOnScreen(*w);
    lp = MAKELPARAM(e.screen.x - o.x, e.screen.y - o.y);
    wp = e.mk;
  } else {
    lp = MAKELPARAM(e.screen.x, e.screen.y);
    wp = static_cast<WPARAM>(hit);
  }
  *msg = {target, message, wp, lp, e.time, e.screen};
  return true;
}

// Updates the queue's key table and then builds the key message, so that the Alt and Ctrl tests
// below already count this very event.
bool CookKey(MessageQueue& q, const InputEvent& e, MSG* msg) {
  bool down = e.kind == InputEvent::kKeyDown;
  ApplyKey(q.keys, e.vk, e.scan, e.extended, down);
  // Messages name the generic key: left Shift arrives as VK_SHIFT, and the side can be read from
  // the key table.
  UINT vk = Generic(e.vk);
  bool alt = (q.keys[VK_MENU] & 0x80) != 0;
  bool ctrl = (q.keys[VK_CONTROL] & 0x80) != 0;
  // Alt without Ctrl makes a system key, while Ctrl+Alt stays an ordinary one. Alt is also tested
  // by its code because on its release the table already shows it as up.
  bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !ctrl);
  HWND target = q.focus && IsWindow(q.focus) ? q.focus : nullptr;
  if (!target) {
    target = q.active && IsWindow(q.active) ? q.active : nullptr;
    // With no focus window the active window gets the key, as a system key.
    sys = true;
  }
  if (!target) return false;
  // Bits 0 to 15 hold a repeat count of 1, bits 16 to 23 the scan code and bit 24 the extended
  // flag. Pressing the Right arrow, extended 0x4D, gives 0x014D0001.
  LPARAM lp = 1 | (static_cast<LPARAM>(e.scan & 0xFF) << 16) | (e.extended ? (1 << 24) : 0);
  if (sys && alt) lp |= 1 << 29;
  if (down) {
    // Bit 30 marks a key that was already down, which is how a program recognises auto-repeat.
    if (e.wasDown) lp |= 1 << 30;
  } else {
    // A release sets both the previous-state and the transition bit: the Right arrow gives
    // 0xC14D0001.
    lp |= (1 << 30) | (static_cast<LPARAM>(1) << 31);
  }
  lp = static_cast<LPARAM>(static_cast<DWORD>(lp));
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  *msg = {target, message, vk, lp, e.time, CursorPos()};
  return true;
}

}  // namespace

DWORD Now() { return GetTickCount(); }

// Takes the input lock, which is not recursive, so it must not be called with that lock held.
POINT CursorPos() {
  InputState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.cursor;
}

// Looks for a queue in this order: the capture holder's, then the foreground window's for the
// wheel or that of the window under the point, then the last mouse thread's. The choice is
// provisional, since CookMouse routes the event again when it is taken.
void InjectMouse(InputEvent::Kind kind, POINT screen, int button, int wheel) {
  InputState& s = state();
  InputEvent e;
  e.kind = kind;
  e.screen = screen;
  e.button = button;
  e.wheel = wheel;
  e.time = Now();
  HWND capture;
  {
    // Released again before the search below, because GetForegroundWindow takes the same lock.
    std::lock_guard<std::mutex> g(s.lock);
    capture = s.capture;
  }
  std::shared_ptr<MessageQueue> q = capture ? QueueOf(capture) : nullptr;
  if (!q) {
    bool disabled;
    HWND target = kind == InputEvent::kWheel ? GetForegroundWindow() : RoutingTarget(screen, &disabled);
    q = target ? QueueOf(target) : nullptr;
  }
  // The cursor moves and the event is posted in one step (the input lock
  // comes before the queue's), so events from several threads enter the
  // queues in the order the cursor took them.
  std::lock_guard<std::mutex> g(s.lock);
  s.cursor = screen;
  if (kind == InputEvent::kButtonDown) s.async[button] |= 0x80;
  if (kind == InputEvent::kButtonUp) s.async[button] &= static_cast<BYTE>(~0x80);
  // Computed after the button change, so a press includes its own button and a release no longer
  // does.
  e.mk = MkFlags(s.async);
  // No window under the point: the thread that had the mouse last still gets the event, for
  // instance a release outside its windows. If that thread's queue is gone, the cursor has moved
  // and nothing is posted.
  if (!q) q = s.mouseThread.lock();
  if (!q) return;
  s.mouseThread = q;
  q->PostInput(e);
}

// Records the key for all threads and posts it to the foreground window's queue.
void InjectKey(UINT vk, UINT scan, bool extended, bool down) {
  InputState& s = state();
  InputEvent e;
  e.kind = down ? InputEvent::kKeyDown : InputEvent::kKeyUp;
  e.vk = vk;
  e.scan = scan;
  e.extended = extended;
  e.time = Now();
  HWND foreground;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Must be read before ApplyKey sets the bit, or every first press would look like a repeat.
    e.wasDown = (s.async[vk] & 0x80) != 0;
    ApplyKey(s.async, vk, scan, extended, down);
    e.mk = MkFlags(s.async);
    foreground = s.foreground;
  }
  auto q = foreground ? QueueOf(foreground) : nullptr;
  // Without a foreground window the key goes to the calling thread's own queue.
  if (!q) q = MessageQueue::Current();
  q->PostInput(e);
}

// Hands a change reported for a window to the thread that owns it; ApplyWindowEvent acts on it
// there. For kMoved, screen is the window's new top-left corner. Events for a window that no
// longer exists are dropped.
void InjectWindowEvent(InputEvent::Kind kind, HWND hwnd, POINT screen) {
  auto q = QueueOf(hwnd);
  if (!q) return;
  InputEvent e;
  e.kind = kind;
  e.hwnd = hwnd;
  e.screen = screen;
  e.time = Now();
  q->PostInput(e);
}

namespace {

// What the display tells about a window, taken on the window's own thread.
void ApplyWindowEvent(const InputEvent& e) {
  // The window may have been destroyed while the event waited in the queue.
  auto w = FindQuiet(e.hwnd);
  if (!w || w->child() || w->destroying) return;
  switch (e.kind) {
    case InputEvent::kActivate:
    case InputEvent::kFocused:
      if ((w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !(w->exStyle & WS_EX_NOACTIVATE))
        Activate(e.hwnd, WA_ACTIVE, e.kind == InputEvent::kFocused ? ActivatedBy::kDisplay : ActivatedBy::kProgram);
      break;
    case InputEvent::kDeactivate: {
      // Keys held when the focus left are released elsewhere: none stays down here.
      auto& q = *MessageQueue::Current();
      // Keeps the toggle bit and clears the rest, so Caps Lock stays on: 0x81 becomes 0x01.
      for (auto& k : q.keys) k &= 1;
      {
        InputState& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        for (auto& k : s.async) k &= 1;
      }
      // By now the thread may have made another window active; then the keys are cleared but its
      // activation stays.
      if (q.active != e.hwnd) break;
      FocusLeaves(e.hwnd);
      q.active = nullptr;
      {
        InputState& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        // Cleared only if still this window, as another thread's window may have become the
        // foreground since.
        if (s.foreground == e.hwnd) s.foreground = nullptr;
      }
      Send(e.hwnd, WM_NCACTIVATE, FALSE, 0);
      if (IsWindow(e.hwnd)) Send(e.hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(e.hwnd)), 0);
      if (auto o = FindQuiet(e.hwnd)) InvalidateFrame(*o);
      break;
    }
    case InputEvent::kClose:
      // Posted as a system command, so the window's own procedure decides whether to close.
      PostMessageW(e.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case InputEvent::kMoved:
      // A report of the position the window already has sends no WM_MOVE.
      if (!w->minimized && (e.screen.x != w->rect.left || e.screen.y != w->rect.top)) {
        int dx = e.screen.x - w->rect.left, dy = e.screen.y - w->rect.top;
        w->rect = Offset(w->rect, dx, dy);
        // WM_MOVE carries the origin of the client area, not the corner of the window.
        POINT o = ClientOriginOnScreen(*w);
        Send(e.hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Called for an event taken from q, with true meaning that msg was filled in. Window events are
// applied on the spot and give no message here.
bool CookInput(MessageQueue& q, const InputEvent& e, MSG* msg) {
  switch (e.kind) {
    case InputEvent::kKeyDown:
    case InputEvent::kKeyUp:
      return CookKey(q, e, msg);
    case InputEvent::kActivate:
    case InputEvent::kFocused:
    case InputEvent::kDeactivate:
    case InputEvent::kClose:
    case InputEvent::kMoved:
      ApplyWindowEvent(e);
      return false;
    default:
      return CookMouse(q, e, msg);
  }
}

// The table lists modifiers under their generic codes, so right-hand keys are derived: VK_RCONTROL
// becomes VK_CONTROL with scan 0x1D and the extended flag, VK_RSHIFT becomes VK_SHIFT with scan
// 0x36. An unlisted key comes back with scan 0.
KeyCode KeyFromVirtualKey(UINT vk) {
  UINT generic = Generic(vk);
  for (const auto& k : kKeys)
    if (k.vk == generic) {
      if (vk == VK_RSHIFT) return {VK_SHIFT, 0x36, false};
      if (vk == VK_RCONTROL || vk == VK_RMENU) return {generic, k.scan, true};
      return {generic, k.scan, k.extended};
    }
  return {vk, 0, false};
}

// An unlisted code gives virtual key 0.
KeyCode KeyFromLinuxCode(UINT code) {
  for (const auto& k : kKeys)
    if (k.linux == code) return {k.vk, k.scan, k.extended};
  return {0, 0, false};
}

char16_t CharFromKey(UINT vk, bool shift, bool caps) {
  // Shift and Caps Lock cancel each other, so both together give a small letter. Caps Lock affects
  // letters alone.
  if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>((shift != caps) ? vk : vk + 32);
  // The string is indexed by digit: Shift with '2' picks index 2, the '@'.
  if (vk >= '0' && vk <= '9') return shift ? static_cast<char16_t>(")!@#$%^&*("[vk - '0']) : static_cast<char16_t>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char16_t>('0' + vk - VK_NUMPAD0);
  struct Pair {
    UINT vk;
    char plain, shifted;
  };
  static constexpr Pair kPunct[] = {
      {VK_SPACE, ' ', ' '},    {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PLUS, '=', '+'},   {VK_OEM_4, '[', '{'},
      {VK_OEM_6, ']', '}'},    {VK_OEM_1, ';', ':'},     {VK_OEM_7, '\'', '"'},     {VK_OEM_3, '`', '~'},
      {VK_OEM_5, '\\', '|'},   {VK_OEM_COMMA, ',', '<'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
      {VK_OEM_102, '\\', '|'}, {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'},
      {VK_DECIMAL, '.', '.'},  {VK_DIVIDE, '/', '/'},    {VK_RETURN, '\r', '\r'},   {VK_TAB, '\t', '\t'},
      {VK_BACK, '\b', '\b'},   {VK_ESCAPE, 0x1B, 0x1B},
  };
  for (const auto& p : kPunct)
    if (p.vk == vk) return static_cast<char16_t>(shift ? p.shifted : p.plain);
  // Zero means that the key has no character, as with the arrows and function keys.
  return 0;
}

// Records the position without posting an event, unlike SetCursorPos.
void SetCursorPosInternal(POINT p) {
  InputState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.cursor = p;
}

// ---------------------------------------------------------------- activation and focus

void Activate(HWND top, WORD how, ActivatedBy by) {
  // Makes a top-level window active on the calling thread's queue, so it has to run on the
  // window's own thread. The old window hears first, then the new one. No focus is set here.
  auto w = FindQuiet(top);
  if (!w || w->child()) return;
  auto& q = *MessageQueue::Current();
  HWND old = q.active && IsWindow(q.active) ? q.active : nullptr;
  RaiseTopLevel(top);
  // When the display reports the focus, the window already has it and the backend need not take
  // it.
  CurrentBackend().Raise(*w, by == ActivatedBy::kDisplay ? Backend::Focus::kAlreadyHas : Backend::Focus::kTake);
  // Activating the active window again raises it but sends no notices.
  if (old == top) return;
  // Set before the first notice, so that handlers already see the new active window.
  q.active = top;
  {
    InputState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.foreground = top;
  }
  zelq::desktop::Activated(top);
  if (old) {
    Send(old, WM_NCACTIVATE, FALSE, 0);
    if (IsWindow(old)) Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), reinterpret_cast<LPARAM>(top));
    if (auto o = FindQuiet(old)) InvalidateFrame(*o);
    // Focus is dropped only if it is still inside the old window; a handler may have moved it
    // meanwhile.
    if (q.focus && IsDescendant(old, q.focus)) FocusLeaves(old);
  }
  // If a handler activated another window or destroyed this one, the remaining notices would be
  // out of date.
  if (q.active != top || !IsWindow(top)) return;
  Send(top, WM_NCACTIVATE, TRUE, 0);
  if (IsWindow(top)) Send(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top)), reinterpret_cast<LPARAM>(old));
  if (auto t = FindQuiet(top)) InvalidateFrame(*t);
}

// Takes activation and focus away from h and passes activation to another window of this thread
// where there is one. The focus goes even when h is not the active window.
void Deactivate(HWND h) {
  auto& q = *MessageQueue::Current();
  if (q.focus && IsDescendant(h, q.focus)) FocusLeaves(h);
  if (q.active != h) return;
  auto w = FindQuiet(h);
  auto usable = [&](const std::shared_ptr<Window>& o) {
    // The thread must match because Activate works on the current thread's queue.
    return o && o->handle != h && !o->destroying && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED) &&
           !o->minimized && o->threadId == q.threadId && !(o->exStyle & WS_EX_NOACTIVATE);
  };
  HWND next = nullptr;
  // The owner comes first, so a dialog gives way to the window it belongs to; otherwise the first
  // usable top-level window is taken.
  if (w && w->owner && usable(FindQuiet(w->owner))) next = w->owner;
  if (!next)
    for (HWND t : TopLevelWindows())
      if (usable(FindQuiet(t))) {
        next = t;
        break;
      }
  if (next) {
    // h is still the active window at this point, so Activate sends it the deactivation notices.
    Activate(next, WA_ACTIVE);
    return;
  }
  q.active = nullptr;
  {
    InputState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.foreground == h) s.foreground = nullptr;
  }
  Send(h, WM_NCACTIVATE, FALSE, 0);
  if (IsWindow(h)) Send(h, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(h)), 0);
  if (auto o = FindQuiet(h)) InvalidateFrame(*o);
}

// Drops the focus if it lies in the given window or below it. The focus is cleared before
// WM_KILLFOCUS is sent, so the handler sees none, and the zero wParam says that no window gains
// it.
void FocusLeaves(HWND goingAway) {
  auto& q = *MessageQueue::Current();
  if (!q.focus || !IsDescendant(goingAway, q.focus)) return;
  HWND old = q.focus;
  q.focus = nullptr;
  Send(old, WM_KILLFOCUS, 0, 0);
}

void CaptureLeaves(HWND goingAway) {
  auto& q = *MessageQueue::Current();
  if (q.capture && IsDescendant(goingAway, q.capture)) ReleaseCapture();
}

}  // namespace zelq::user

using namespace zelq::user;

// Makes a character message from a key press, using the queue's key table for the modifiers.
// Returns TRUE for a key press even when it has no character.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  auto& q = *MessageQueue::Current();
  bool shift = (q.keys[VK_SHIFT] & 0x80) != 0, caps = (q.keys[VK_CAPITAL] & 1) != 0;
  bool ctrl = (q.keys[VK_CONTROL] & 0x80) != 0, alt = (q.keys[VK_MENU] & 0x80) != 0;
  UINT vk = static_cast<UINT>(msg->wParam);
  char16_t ch = CharFromKey(vk, shift, caps);
  // Ctrl turns letters into control codes: Ctrl+C gives 'C' - 'A' + 1 = 3. Other keys lose their
  // character, apart from the few listed below. Ctrl+Alt skips this and keeps the plain character.
  if (ctrl && !alt) {
    if (vk >= 'A' && vk <= 'Z')
      ch = static_cast<char16_t>(vk - 'A' + 1);
    else if (vk != VK_RETURN && vk != VK_BACK && vk != VK_ESCAPE && vk != VK_TAB && vk != VK_SPACE)
      ch = 0;
  }
  if (!ch) return TRUE;
  MSG c = *msg;
  c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  c.wParam = ch;
  {
    std::lock_guard<std::mutex> g(q.lock);
    // Put at the front, so the character comes before messages that were already posted. The copy
    // keeps the window, lParam and time of the key press.
    q.posted.push_front(c);
  }
  return TRUE;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE b = MessageQueue::Current()->keys[static_cast<size_t>(vk)];
  // A held key gives a negative SHORT; a held key whose toggle is on, 0x81, gives 0x8001.
  return static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (b & 1));
}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  InputState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Reads the shared table, so a key shows as down before its message has been taken. The toggle
  // bit is left out.
  return static_cast<SHORT>((s.async[static_cast<size_t>(vk)] & 0x80) ? 0x8000 : 0);
}

int GetKeyNameTextA(LONG lParam, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Takes the scan code and the extended flag from where CookKey puts them: 0x014D0000 names
  // "Right", and without bit 24 the same scan code names "Num 6".
  UINT scan = (static_cast<DWORD>(lParam) >> 16) & 0xFF;
  bool extended = (static_cast<DWORD>(lParam) >> 24) & 1;
  const char* name = nullptr;
  for (const auto& k : kKeys)
    if (k.scan == scan && k.extended == extended) {
      name = k.name;
      break;
    }
  if (!name) {
    buffer[0] = 0;
    return 0;
  }
  // A long name is cut to leave room for the terminator, which the returned length does not count.
  // With size 4, "Right" becomes "Rig".
  size_t n = std::min(std::strlen(name), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, name, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

UINT MapVirtualKeyA(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC:
      return KeyFromVirtualKey(code).scan;
    case MAPVK_VSC_TO_VK:
      for (const auto& k : kKeys)
        if (k.scan == code && !k.extended) return k.vk;
      return 0;
    case MAPVK_VK_TO_CHAR: {
      char16_t c = CharFromKey(code, false, false);
      // Letters are reported as capitals, while CharFromKey gives the small one when neither Shift
      // nor Caps Lock is set.
      return c >= 'a' && c <= 'z' ? static_cast<UINT>(c - 32) : c;
    }
  }
  return 0;
}

// The platform's default; programs read it rather than assume it.
UINT GetDoubleClickTime() { return 500; }

HWND SetCapture(HWND h) {
  auto w = Find(h);
  auto& q = *MessageQueue::Current();
  HWND old = q.capture && IsWindow(q.capture) ? q.capture : nullptr;
  // Only a window of the calling thread can take the capture; for another
  // thread's window the call does nothing but answer the current holder.
  if (!w || w->threadId != q.threadId) return old;
  q.capture = h;
  {
    InputState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.capture = h;
  }
  CurrentBackend().Grab(TopLevelOf(w).get());
  // Sent once both records name the new holder. Taking the capture again for the same window sends
  // nothing.
  if (old && old != h) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
  return old;
}

BOOL ReleaseCapture() {
  auto& q = *MessageQueue::Current();
  HWND old = q.capture;
  // Cleared before the notice, so a handler that calls GetCapture finds no holder.
  q.capture = nullptr;
  {
    InputState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Another thread may have taken the capture in the meantime, and its record must stay.
    if (s.capture == old) s.capture = nullptr;
  }
  // The loser of the capture is always told, even when it released the
  // capture itself: controls end their tracking on WM_CAPTURECHANGED alone.
  if (old) {
    CurrentBackend().Grab(nullptr);
    if (IsWindow(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND GetCapture() {
  auto& q = *MessageQueue::Current();
  // The queue may still hold the handle of a destroyed window, which is answered as none. GetFocus
  // and GetActiveWindow do the same.
  return q.capture && IsWindow(q.capture) ? q.capture : nullptr;
}

HWND SetFocus(HWND h) {
  auto& q = *MessageQueue::Current();
  HWND old = q.focus && IsWindow(q.focus) ? q.focus : nullptr;
  if (!h) {
    q.focus = nullptr;
    if (old) Send(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  auto w = Find(h);
  // The focus belongs to the thread, so a window of another thread is refused.
  if (!w || w->threadId != q.threadId) return nullptr;
  HWND top = TopLevelOf(h);
  if (q.active != top) {
    Activate(top, WA_ACTIVE);
    // Read again, because activation may have dropped the focus or a handler may have moved it.
    old = q.focus && IsWindow(q.focus) ? q.focus : nullptr;
  }
  // The activation handlers may already have put the focus on h, or destroyed it.
  if (old == h || !IsWindow(h)) return old;
  q.focus = h;
  if (old) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  // The WM_KILLFOCUS handler may have moved the focus on; h is then not told that it gained it.
  if (q.focus == h && IsWindow(h)) Send(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  auto& q = *MessageQueue::Current();
  return q.focus && IsWindow(q.focus) ? q.focus : nullptr;
}

HWND SetActiveWindow(HWND h) {
  auto& q = *MessageQueue::Current();
  HWND old = q.active;
  HWND top = TopLevelOf(h);
  if (!top) return nullptr;
  Activate(top, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() {
  auto& q = *MessageQueue::Current();
  return q.active && IsWindow(q.active) ? q.active : nullptr;
}

BOOL SetForegroundWindow(HWND h) {
  HWND top = TopLevelOf(h);
  auto w = FindQuiet(top);
  // A handle unknown here is passed to the desktop code; a known one with no top-level window
  // fails.
  if (!w) return FindQuiet(h) ? FALSE : zelq::desktop::ActivateForeign(h);
  if (w->threadId != GetCurrentThreadId()) {
    // Another thread's window: it activates itself when it takes the request.
    InjectWindowEvent(InputEvent::kActivate, top);
    // TRUE means here that the request was queued, not that the window is active yet.
    return TRUE;
  }
  Activate(top, WA_ACTIVE);
  return TRUE;
}

HWND GetForegroundWindow() {
  InputState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.foreground;
}

BOOL GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  *p = CursorPos();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  CurrentBackend().WarpPointer({x, y});
  // The pointer arrives there as a move, as when the user moves it.
  InjectMouse(InputEvent::kMouseMove, {x, y}, 0);
  return TRUE;
}

int ShowCursor(BOOL show) {
  InputState& s = state();
  int count;
  bool changed;
  {
    std::lock_guard<std::mutex> g(s.lock);
    int before = s.cursorCount;
    s.cursorCount += show ? 1 : -1;
    count = s.cursorCount;
    // The backend is told only when the count crosses between -1 and 0: going from 0 to -1 hides
    // the pointer, from -1 to -2 changes nothing.
    changed = (before >= 0) != (count >= 0);
  }
  // Called after the lock is released, so the input lock is not held during the backend's work.
  if (changed) CurrentBackend().PointerVisible(count >= 0);
  return count;
}
