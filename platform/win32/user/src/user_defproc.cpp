// The default window procedure.
#include <algorithm>
#include <cstring>

#include "desktop_internal.h"
#include "user_backend.h"
#include "user_internal.h"

namespace zelq::user {

LRESULT DefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool unicode) {
  auto w = FindQuiet(h);
  if (!w) return 0;
  // Text in messages is in the window's own form, whichever entry was called.
  unicode = w->unicode;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT:
      w->text = unicode ? FromWide(reinterpret_cast<LPCWSTR>(lParam)) : FromAnsi(reinterpret_cast<LPCSTR>(lParam));
      // Only a top-level window has a title to show on the display and an entry to publish.
      if (!w->child()) {
        InvalidateFrame(*w);
        CurrentBackend().Title(*w);
        zelq::desktop::Publish(*w);
      }
      return TRUE;
    case WM_GETTEXT: {
      // wParam counts the terminator too: with room for 5, "Hello" is copied as "Hell" plus a null
      // and 4 is returned. The test for 0 also keeps the subtraction below from wrapping.
      if (wParam == 0 || !lParam) return 0;
      if (unicode) {
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::copy_n(w->text.data(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
      }
      std::string a = ToAnsi(w->text);
      // Counted in bytes after conversion, which may differ from the number of UTF-16 units.
      size_t n = std::min(a.size(), static_cast<size_t>(wParam) - 1);
      auto* out = reinterpret_cast<LPSTR>(lParam);
      std::memcpy(out, a.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(unicode ? w->text.size() : ToAnsi(w->text).size());
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Beginning and ending the paint validates the update region; without it WM_PAINT would keep
      // coming back.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->background;
      // Zero tells the sender that the background was not erased.
      if (!brush) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_NCPAINT:
      DrawFrame(h);
      return 0;
    case WM_NCACTIVATE:
      InvalidateFrame(*w);
      return TRUE;
    case WM_ACTIVATE:
      // The high word carries the minimized state, so only the low word is compared.
      if (LOWORD(wParam) != WA_INACTIVE && !w->minimized) SetFocus(h);
      return 0;
    case WM_SETICON: {
      // Read before the slot is overwritten, since the sender gets the previous icon back. Any
      // wParam but ICON_BIG means the small one.
      HICON old = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
      (wParam == ICON_BIG ? w->bigIcon : w->smallIcon) = reinterpret_cast<HICON>(lParam);
      if (!w->child()) {
        InvalidateFrame(*w);
        CurrentBackend().Icon(*w);
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->bigIcon : w->smallIcon);
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateInternal(*w, nullptr, true, false);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_NCHITTEST:
      // The macros keep the sign, so points left of or above the screen origin stay negative.
      return HitTestFrame(*w, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCLBUTTONDOWN:
      NonClientButtonDown(h, static_cast<int>(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits itself, so they are masked off: 0xF063 is still
      // SC_CLOSE, 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          if (!(w->cls->style & CS_NOCLOSE)) Send(h, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(h, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(h, SW_RESTORE);
          break;
        case SC_KEYMENU:
          KeyboardMenu(h, static_cast<char16_t>(lParam));
          break;
      }
      return 0;
    // Bit 29 is set while Alt is down, which tells Alt+F4 from a system key that came without Alt.
    // The close is posted, so this key message finishes before the window starts to go.
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window.
      if (wParam == VK_F4 && (lParam & (1 << 29))) PostMessageW(TopLevelOf(h), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCHAR:
      // The typed character travels as lParam to the SC_KEYMENU case, which hands it to the menu;
      // Alt+F thus arrives there as 'f'.
      if (lParam & (1 << 29)) Send(TopLevelOf(h), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(w->cls->icon);
    case WM_CANCELMODE:
      EndMenu();
      // Capture held by another window is left alone.
      if (GetCapture() == h) ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL:
      // A child passes the wheel to its parent, so it climbs until some procedure handles it or a
      // top-level window ends the chain with 0.
      if (w->child()) return Send(w->parent, message, wParam, lParam, unicode);
      return 0;
  }
  return 0;
}

}  // namespace zelq::user

using namespace zelq::user;

// For an existing window the last argument is replaced by the window's own text form, so both
// entries treat it alike.
LRESULT DefWindowProcA(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefProc(w, m, wp, lp, false); }
LRESULT DefWindowProcW(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefProc(w, m, wp, lp, true); }
// The A and W forms do the same: arguments go through with no text conversion, and a null
// procedure gives 0.
LRESULT CallWindowProcA(WNDPROC fn, HWND w, UINT m, WPARAM wp, LPARAM lp) { return fn ? fn(w, m, wp, lp) : 0; }
LRESULT CallWindowProcW(WNDPROC fn, HWND w, UINT m, WPARAM wp, LPARAM lp) { return fn ? fn(w, m, wp, lp) : 0; }
