// The frame of a window: borders, caption with its buttons and the menu bar;
// hit testing and the mouse loops that move and size windows.
#include <algorithm>
#include <functional>

#include "user_backend.h"
#include "user_internal.h"
#include "zelq/automation.h"

namespace zelq::user {
namespace {

constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 14;
// How far from a corner, in pixels along the border, a point still counts as that corner for
// diagonal sizing.
constexpr int kCorner = 16;

// A button that the window doesn't have keeps an empty rectangle, which DrawButton skips and
// DrawFrame tests when it places the title.
struct CaptionButtons {
  RECT close{}, minimize{}, maximize{};
};

// Caption buttons in window coordinates.
CaptionButtons ButtonsOf(const Window& w) {
  CaptionButtons b;
  Frame f = FrameOf(w);
  if (!f.caption || !(w.style & WS_SYSMENU)) return b;
  int width = Width(w.rect);
  // The last row of the caption is a separating line, hence the - 1. A caption of 19 leaves (19 -
  // 1 - 14) / 2 = 2 pixels above the buttons.
  int top = f.top + (f.caption - 1 - kButtonHeight) / 2;
  // In a window 200 wide with a right border of 4, close spans 178 to 194, maximise 160 to 176 and
  // minimise 144 to 160.
  int right = width - f.right - 2;
  b.close = {right - kButtonWidth, top, right, top + kButtonHeight};
  right = b.close.left - 2;
  // Either style brings both buttons; DrawFrame draws the one whose style is not set as disabled.
  if (w.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
    b.maximize = {right - kButtonWidth, top, right, top + kButtonHeight};
    b.minimize = {b.maximize.left - kButtonWidth, top, b.maximize.left, top + kButtonHeight};
  }
  return b;
}

void Fill(HDC dc, const RECT& r, int color) { FillRect(dc, &r, GetSysColorBrush(color)); }

// A raised or sunken edge one pixel wide inside r.
void Edge(HDC dc, const RECT& r, int topLeft, int bottomRight) {
  // The bottom and right sides are drawn last, so they own the two corners that they share with
  // the top and left sides.
  Fill(dc, {r.left, r.top, r.right, r.top + 1}, topLeft);
  Fill(dc, {r.left, r.top, r.left + 1, r.bottom}, topLeft);
  Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  Fill(dc, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// Takes r by value because it is shrunk by a pixel for the inner of the two edges.
void RaisedBox(HDC dc, RECT r) {
  Fill(dc, r, COLOR_3DFACE);
  Edge(dc, r, COLOR_3DHIGHLIGHT, COLOR_3DDKSHADOW);
  InflateRect(&r, -1, -1);
  Edge(dc, r, COLOR_3DFACE, COLOR_3DSHADOW);
}

// LineTo leaves out the end point, so callers that need the last pixel pass one further.
void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

void DrawButton(HDC dc, const RECT& r, int kind, bool enabled) {
  if (Empty(r)) return;
  RaisedBox(dc, r);
  // Made anew for each button, so it must be deleted, and only after the old pen is selected back.
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  switch (kind) {
    case 0:  // close: a cross
      // Each diagonal is drawn twice, one pixel apart, to make it two pixels thick.
      for (int d = 0; d < 2; ++d) {
        Line(dc, cx - 4 + d, cy - 3, cx + 3 + d, cy + 4);
        Line(dc, cx + 2 + d, cy - 3, cx - 5 + d, cy + 4);
      }
      break;
    case 1:  // minimise: a bar at the bottom
      Line(dc, cx - 4, cy + 3, cx + 2, cy + 3);
      Line(dc, cx - 4, cy + 2, cx + 2, cy + 2);
      break;
    case 2:  // maximise: a window outline
      Line(dc, cx - 4, cy - 4, cx + 4, cy - 4);
      Line(dc, cx - 4, cy - 3, cx + 4, cy - 3);
      Line(dc, cx - 4, cy - 4, cx - 4, cy + 4);
      Line(dc, cx + 4, cy - 4, cx + 4, cy + 4);
      // Ends at cx + 5 to fill the bottom right corner, which the right side leaves open at cy +
      // 4.
      Line(dc, cx - 4, cy + 4, cx + 5, cy + 4);
      break;
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Runs messages with the mouse captured until the left button goes up.
// onMove gets each screen position; the answer is false when the loop was
// cancelled (Escape, capture taken away, an automation answer).
bool TrackMouse(HWND h, const std::function<void(POINT)>& onMove, POINT* end) {
  automation::Modal m;
  m.kind = automation::ModalKind::kTracking;
  m.window = h;
  automation::ModalScope scope(m);
  // An answer that is already there ends the tracking before the capture is taken, and callers
  // treat it as a cancel.
  if (scope.reply().answers()) return false;
  SetCapture(h);
  bool ok = false;
  MSG msg;
  while (!scope.Expired()) {
    // GetMessageW returned 0 for WM_QUIT. It is posted again so that the message loop outside this
    // one sees it too.
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    scope.Count();
    // Checked after each message taken, since a dispatched message or onMove may have moved the
    // capture to another window. That ends the loop as cancelled.
    if (GetCapture() != h) break;
    if (msg.message == WM_MOUSEMOVE) {
      onMove(msg.pt);
      continue;
    }
    // The one way to succeed, and the only place where *end is written; callers must not use it
    // after a false answer.
    if (msg.message == WM_LBUTTONUP) {
      if (end) *end = msg.pt;
      ok = true;
      break;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
    // Remaining mouse and keyboard input is dropped so that no window reacts to it during the
    // drag. Other messages, such as paints and timers, are still dispatched.
    if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
        (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // If another window has taken the capture, it must keep it.
  if (GetCapture() == h) ReleaseCapture();
  return ok;
}

void MoveSize(HWND h, int hit, POINT start) {
  auto w = FindQuiet(h);
  if (!w || w->child() || w->minimized) return;
  // Each step is computed from this rectangle and the total mouse distance, not from the last
  // step, so rounding or clamping never adds up. A cancelled drag returns to it.
  RECT startRect = w->rect;
  bool move = hit == HTCAPTION;
  Send(h, WM_ENTERSIZEMOVE, 0, 0);
  MINMAXINFO mm = MinMaxOf(h);
  bool ok = TrackMouse(
      h,
      [&](POINT p) {
        int dx = p.x - start.x, dy = p.y - start.y;
        if (move) {
          // A move leaves the size alone, so the track limits below don't concern it.
          SetWindowPos(h, nullptr, startRect.left + dx, startRect.top + dy, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          return;
        }
        // The hit code says which edges follow the mouse; a corner moves two of them.
        RECT r = startRect;
        bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
        bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
        bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
        bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
        if (left) r.left += dx;
        if (right) r.right += dx;
        if (top) r.top += dy;
        if (bottom) r.bottom += dy;
        // The track limits first, keeping the edge that does not move.
        int width = std::clamp<int>(Width(r), mm.ptMinTrackSize.x, std::max(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x));
        // std::clamp needs its upper bound to be no less than the lower one, so a maximum below
        // the minimum is raised to it.
        int height =
            std::clamp<int>(Height(r), mm.ptMinTrackSize.y, std::max(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y));
        // With edges at 100 and 300 and a minimum width of 112, dragging the left edge by 150
        // gives a width of 50. It is raised to 112 and left becomes 300 - 112 = 188, so the right
        // edge stays put.
        if (left)
          r.left = r.right - width;
        else
          r.right = r.left + width;
        if (top)
          r.top = r.bottom - height;
        else
          r.bottom = r.top + height;
        // The window may change r through the pointer, so the size is read from r again
        // afterwards. The hit codes and WMSZ values run in the same order: HTBOTTOMRIGHT is 17 -
        // 10 + 1 = 8, WMSZ_BOTTOMRIGHT.
        Send(h, WM_SIZING, static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), reinterpret_cast<LPARAM>(&r));
        // The handler of WM_SIZING may have destroyed the window.
        if (IsWindow(h)) SetWindowPos(h, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
      },
      nullptr);
  if (!ok && IsWindow(h))
    SetWindowPos(h, nullptr, startRect.left, startRect.top, Width(startRect), Height(startRect),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // Sent after a cancel as well, so that it pairs with WM_ENTERSIZEMOVE while the window exists.
  if (IsWindow(h)) Send(h, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace

// Both fonts are created on the first call and shared from then on, so callers select them but
// must not delete them.
HFONT UiFont(bool bold) {
  static HFONT normal = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Sans Serif");
  static HFONT strong = CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Sans Serif");
  return bold ? strong : normal;
}

void DrawFrame(HWND h) {
  auto w = FindQuiet(h);
  if (!w) return;
  Frame f = FrameOf(*w);
  if (!f.left && !f.caption && !f.menu) return;
  // This context has its origin at the window's top left corner, so everything below is in window
  // coordinates. Releasing it at the end is what hands the pixels on to be shown.
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  int width = Width(w->rect), height = Height(w->rect);
  RECT all{0, 0, width, height};
  int border = f.left;
  if (w->child()) {
    // A child gets its border here and neither caption nor menu bar. The client edge takes two
    // nested lines and wins over the plain one.
    if (w->exStyle & WS_EX_CLIENTEDGE) {
      Edge(dc, all, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
      RECT in = all;
      InflateRect(&in, -1, -1);
      Edge(dc, in, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    } else if (border) {
      FrameRect(dc, &all, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
  } else {
    // Border: the face colour between a raised outer and inner edge.
    Fill(dc, {0, 0, width, border}, COLOR_3DFACE);
    Fill(dc, {0, height - border, width, height}, COLOR_3DFACE);
    Fill(dc, {0, 0, border, height}, COLOR_3DFACE);
    Fill(dc, {width - border, 0, width, height}, COLOR_3DFACE);
    if (border >= 2) {
      Edge(dc, all, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
      RECT in = all;
      InflateRect(&in, -1, -1);
      Edge(dc, in, COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
    } else if (border == 1) {
      FrameRect(dc, &all, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    if (f.caption) {
      // Active is judged per message queue: the window must be the active one of its own queue.
      bool active = w->queue->active == h;
      RECT cap{f.left, f.top, width - f.right, f.top + f.caption - 1};
      Fill(dc, cap, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
      Fill(dc, {cap.left, cap.bottom, cap.right, cap.bottom + 1}, COLOR_3DFACE);
      CaptionButtons b = ButtonsOf(*w);
      RECT text = cap;
      text.left += 4;
      // The icon takes 2 pixels of gap and 16 of width, so the title then starts 22 pixels into
      // the caption instead of 4.
      if (w->smallIcon) {
        DrawIconScaled(dc, cap.left + 2, cap.top + (f.caption - 1 - 16) / 2, w->smallIcon, 16);
        text.left += 18;
      }
      // The title stops 2 pixels before the leftmost button present: minimise, else close, else
      // the end of the caption.
      text.right = (Empty(b.minimize) ? (Empty(b.close) ? cap.right : b.close.left) : b.minimize.left) - 2;
      HGDIOBJ oldFont = SelectObject(dc, UiFont(true));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
      DrawTextW(dc, w->text.c_str(), static_cast<int>(w->text.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      SelectObject(dc, oldFont);
      DrawButton(dc, b.close, 0, !(w->cls->style & CS_NOCLOSE));
      DrawButton(dc, b.minimize, 1, (w->style & WS_MINIMIZEBOX) != 0);
      DrawButton(dc, b.maximize, 2, (w->style & WS_MAXIMIZEBOX) != 0);
    }
    if (f.menu) {
      RECT bar{f.left, f.top + f.caption, width - f.right, f.top + f.caption + f.menu};
      DrawMenuBarItems(dc, *w, bar);
    }
  }
  ReleaseDC(h, dc);
}

// Tests run from the inside out and the first match wins: client area, menu bar, caption buttons,
// caption, then the sizing borders. The point is in screen coordinates.
int HitTestFrame(const Window& w, POINT screen) {
  RECT wr = WindowRectOnScreen(w);
  if (!Contains(wr, screen)) return HTNOWHERE;
  if (Contains(ClientRectOnScreen(w), screen)) return HTCLIENT;
  if (w.child()) return HTBORDER;
  Frame f = FrameOf(w);
  // Window coordinates from here on, to match the rectangles of ButtonsOf.
  POINT p{screen.x - wr.left, screen.y - wr.top};
  int width = Width(wr), height = Height(wr);
  RECT bar{f.left, f.top + f.caption, width - f.right, f.top + f.caption + f.menu};
  if (f.menu && Contains(bar, p)) return HTMENU;
  RECT cap{f.left, f.top, width - f.right, f.top + f.caption};
  if (f.caption && Contains(cap, p)) {
    CaptionButtons b = ButtonsOf(w);
    if (Contains(b.close, p)) return HTCLOSE;
    if (Contains(b.minimize, p)) return HTMINBUTTON;
    if (Contains(b.maximize, p)) return HTMAXBUTTON;
    return HTCAPTION;
  }
  // Without a sizing border the rest of the frame is inert.
  if (!(w.style & WS_THICKFRAME)) return HTBORDER;
  bool left = p.x < f.left, right = p.x >= width - f.right, top = p.y < f.top, bottom = p.y >= height - f.bottom;
  bool nearLeft = p.x < kCorner, nearRight = p.x >= width - kCorner;
  bool nearTop = p.y < kCorner, nearBottom = p.y >= height - kCorner;
  // Corners come before edges because a corner point also lies on an edge. With a top border of 4,
  // (10, 1) is HTTOPLEFT since 10 < 16, while (100, 1) in a wide window is just HTTOP.
  if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
  if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
  if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
  if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTBORDER;
}

// Runs the whole gesture: the move, size and button cases return once the mouse loop has ended, by
// which time the window may be gone.
void NonClientButtonDown(HWND h, int hit, POINT screen) {
  auto w = FindQuiet(h);
  if (!w) return;
  switch (hit) {
    case HTCAPTION:
      MoveSize(h, hit, screen);
      break;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
      if (w->style & WS_THICKFRAME) MoveSize(h, hit, screen);
      break;
    case HTMENU:
      TrackMenuBar(h, screen);
      break;
    case HTCLOSE:
    case HTMINBUTTON: {
      // The command goes when the button is released over it.
      POINT end{};
      // The loop dispatches messages, so the window is checked again before it is used.
      if (!TrackMouse(
              h, [](POINT) {}, &end) ||
          !IsWindow(h))
        break;
      // Looked up anew and hit tested where the button was released; letting go elsewhere sends
      // nothing.
      if (auto now = FindQuiet(h); now && HitTestFrame(*now, end) == hit) {
        WPARAM command = hit == HTCLOSE ? SC_CLOSE : SC_MINIMIZE;
        // A minimise button without its style is drawn disabled, so it sends no command.
        if (hit == HTCLOSE || (w->style & WS_MINIMIZEBOX)) Send(h, WM_SYSCOMMAND, command, MAKELPARAM(end.x, end.y));
      }
      break;
    }
  }
}

}  // namespace zelq::user
