// Synthesized keystrokes: through XTest to the X server when our windows are
// on an X display, else to the desktop's foreground window.
#include <mutex>

#include "desktop_internal.h"
#include "user_backend.h"
#include "user_internal.h"
#include "win32/desktop.h"
#include "win32/errors.h"
#include "zelq/display.h"

// After ours: the X headers define names ours use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zelq::user {
namespace {

// Letters give the lowercase keysym because the result only serves to find a physical key; Shift
// is a stroke of its own. 'C' gives XK_a + 2, which is XK_c. The range checks rely on both
// numberings running consecutively.
KeySym KeySymOf(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F12) return XK_F1 + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return XK_KP_0 + (vk - VK_NUMPAD0);
  switch (vk) {
    // The side-neutral codes for Shift, Control and Alt press the left key.
    case VK_SHIFT:
    case VK_LSHIFT:
      return XK_Shift_L;
    case VK_RSHIFT:
      return XK_Shift_R;
    case VK_CONTROL:
    case VK_LCONTROL:
      return XK_Control_L;
    case VK_RCONTROL:
      return XK_Control_R;
    case VK_MENU:
    case VK_LMENU:
      return XK_Alt_L;
    case VK_RMENU:
      return XK_Alt_R;
    case VK_LWIN:
      return XK_Super_L;
    case VK_RWIN:
      return XK_Super_R;
    case VK_APPS:
      return XK_Menu;
    case VK_RETURN:
      return XK_Return;
    case VK_ESCAPE:
      return XK_Escape;
    case VK_TAB:
      return XK_Tab;
    case VK_BACK:
      return XK_BackSpace;
    case VK_SPACE:
      return XK_space;
    case VK_LEFT:
      return XK_Left;
    case VK_RIGHT:
      return XK_Right;
    case VK_UP:
      return XK_Up;
    case VK_DOWN:
      return XK_Down;
    case VK_HOME:
      return XK_Home;
    case VK_END:
      return XK_End;
    case VK_PRIOR:
      return XK_Page_Up;
    case VK_NEXT:
      return XK_Page_Down;
    case VK_INSERT:
      return XK_Insert;
    case VK_DELETE:
      return XK_Delete;
    case VK_CAPITAL:
      return XK_Caps_Lock;
    case VK_PAUSE:
      return XK_Pause;
    case VK_SNAPSHOT:
      return XK_Print;
    case VK_NUMLOCK:
      return XK_Num_Lock;
    case VK_SCROLL:
      return XK_Scroll_Lock;
    case VK_MULTIPLY:
      return XK_KP_Multiply;
    case VK_ADD:
      return XK_KP_Add;
    case VK_SUBTRACT:
      return XK_KP_Subtract;
    case VK_DECIMAL:
      return XK_KP_Decimal;
    case VK_DIVIDE:
      return XK_KP_Divide;
    // The OEM keys are named by their unshifted character on a US keyboard, so VK_OEM_PLUS is the
    // equal key.
    case VK_OEM_1:
      return XK_semicolon;
    case VK_OEM_PLUS:
      return XK_equal;
    case VK_OEM_COMMA:
      return XK_comma;
    case VK_OEM_MINUS:
      return XK_minus;
    case VK_OEM_PERIOD:
      return XK_period;
    case VK_OEM_2:
      return XK_slash;
    case VK_OEM_3:
      return XK_grave;
    case VK_OEM_4:
      return XK_bracketleft;
    case VK_OEM_5:
      return XK_backslash;
    case VK_OEM_6:
      return XK_bracketright;
    case VK_OEM_7:
      return XK_apostrophe;
  }
  return NoSymbol;
}

// A connection of its own for each stroke, to the display of $DISPLAY: a
// server that went away since then costs nothing.
std::mutex g_xLock;

// Returns false when the display can't be opened, XTest is absent, or the key has no keysym or no
// keycode there. True means the server was sent the stroke, not that a window took it.
bool SendThroughX(UINT vk, bool up) {
  // The stroke goes to where our last requests put the focus (a window just
  // shown and activated), not to where the server had it before taking them.
  CurrentBackend().Sync();
  // Held from opening to closing, so strokes from several threads go out one at a time.
  std::lock_guard<std::mutex> g(g_xLock);
  Display* x = XOpenDisplay(nullptr);
  if (!x) return false;
  int event, error, major, minor;
  // X keycodes start at 8, so 0 can stand for every failure below, including a keysym that is on
  // no key of the server's keyboard.
  KeySym sym = KeySymOf(vk);
  ::KeyCode code =
      sym == NoSymbol || !XTestQueryExtension(x, &event, &error, &major, &minor) ? 0 : XKeysymToKeycode(x, sym);
  if (code) {
    XTestFakeKeyEvent(x, code, up ? False : True, CurrentTime);
    // Waits until the server has processed the stroke, so that it comes before the next one, which
    // arrives on another connection.
    XSync(x, False);
  }
  XCloseDisplay(x);
  return code != 0;
}

// On X11 only vk and up count: the server derives the rest from the keycode. Elsewhere scan and
// extended travel with the key.
bool Stroke(UINT vk, UINT scan, bool extended, bool up) {
  if (vk == 0 || vk > 0xFE) return false;
  if (CurrentDisplay() == DisplayKind::kX11) return SendThroughX(vk, up);
  // InjectKey is the fallback when the desktop doesn't take the key. Its last argument means down,
  // hence the negation.
  if (!desktop::SendKeyToForeground(vk, scan, extended, up)) InjectKey(vk, scan, extended, !up);
  return true;
}

}  // namespace
}  // namespace zelq::user

// Stops at the first entry that fails and returns how many went before it; those stay sent. With a
// mouse entry second of three, the result is 1 and the last error ERROR_NOT_SUPPORTED.
UINT SendInput(UINT count, LPINPUT inputs, int size) {
  if (!inputs || size != static_cast<int>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT done = 0;
  for (; done < count; ++done) {
    const INPUT& in = inputs[done];
    if (in.type != INPUT_KEYBOARD || (in.ki.dwFlags & KEYEVENTF_UNICODE)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      break;
    }
    const KEYBDINPUT& k = in.ki;
    UINT vk = k.wVk, scan = k.wScan & 0xFF;
    bool extended = (k.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0;
    // With this flag the scan code names the key and wVk is ignored. If the lookup gives 0, Stroke
    // refuses it.
    if (k.dwFlags & KEYEVENTF_SCANCODE) {
      vk = MapVirtualKeyA(scan, MAPVK_VSC_TO_VK);
    } else if (scan == 0) {
      // The caller gave no scan code, so the key's own is filled in. Its extended mark can add to
      // the caller's flag but never clears it.
      zelq::user::KeyCode own = zelq::user::KeyFromVirtualKey(vk);
      scan = own.scan;
      extended = extended || own.extended;
    }
    if (!zelq::user::Stroke(vk, scan, extended, (k.dwFlags & KEYEVENTF_KEYUP) != 0)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      break;
    }
  }
  return done;
}

// One stroke through SendInput, whose result is dropped. Masking the flags leaves virtualKey to
// choose the key.
void keybd_event(BYTE virtualKey, BYTE scan, DWORD flags, ULONG_PTR extraInfo) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = virtualKey;
  in.ki.wScan = scan;
  in.ki.dwFlags = flags & (KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
  in.ki.dwExtraInfo = extraInfo;
  SendInput(1, &in, sizeof in);
}
