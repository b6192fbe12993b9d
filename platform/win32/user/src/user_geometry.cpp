// Window geometry: frames and client areas, system metrics, showing, moving
// and sizing, coordinates.
#include <algorithm>
#include <cstring>

#include "user_backend.h"
#include "user_internal.h"
#include "win32/errors.h"

namespace zelq::user {
namespace {

constexpr int kCaption = 22;
constexpr int kMenuBar = 20;
constexpr int kSizeFrame = 4;
constexpr int kFixedFrame = 3;
// Used for both the x and the y of the spot where Minimize parks a window, and reported as the
// minimized position by GetWindowPlacement.
constexpr int kMinimizedX = -32000;

// The handlers run inside Send and may destroy the window or change its geometry. That is why
// IsWindow is asked again before WM_MOVE and the client origin is worked out only then. A
// minimized window reports a client size of 0 by 0, whatever its parked rectangle would give.
void SendSizeMove(HWND handle, bool moved, bool sized) {
  auto w = FindQuiet(handle);
  if (!w) return;
  if (sized) {
    RECT c = ClientInWindow(*w);
    WPARAM type = w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED;
    int cx = w->minimized ? 0 : Width(c), cy = w->minimized ? 0 : Height(c);
    Send(handle, WM_SIZE, type, MAKELPARAM(cx, cy));
  }
  if (moved && IsWindow(handle)) {
    POINT o;
    // A child reports its client origin in the parent's client coordinates, the system its rect is
    // kept in. A top-level window reports it in screen coordinates.
    if (w->child()) {
      RECT c = ClientInWindow(*w);
      o = {w->rect.left + c.left, w->rect.top + c.top};
    } else {
      o = ClientOriginOnScreen(*w);
    }
    Send(handle, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
  }
}

// Everything a window covers must be painted again after it moved or changed size.
void Repaint(Window& w, const RECT& oldRect) {
  if (!(w.style & WS_VISIBLE)) return;
  if (w.child()) {
    if (auto p = FindQuiet(w.parent)) {
      // A child's rect is relative to its parent's client area, so both the old and the new place
      // can be handed to the parent unconverted. The old one uncovers what lay beneath the child.
      InvalidateInternal(*p, &oldRect, true, true);
      InvalidateInternal(*p, &w.rect, true, true);
    }
  }
  InvalidateInternal(w, nullptr, true, true);
  InvalidateFrame(w);
}

// Decides whether PlaceWindow holds a new size to the track limits. Child windows take whatever
// size they are given.
bool Sizable(const Window& w) { return !w.child() && (w.style & (WS_THICKFRAME | WS_CAPTION)); }

void ShowState(const std::shared_ptr<Window>& w, bool show) {
  HWND h = w->handle;
  // WM_SHOWWINDOW goes out before WS_VISIBLE changes, so a handler still sees the old state. It
  // may also destroy the window, and then nothing more may be done with the handle.
  Send(h, WM_SHOWWINDOW, show, 0);
  if (!IsWindow(h)) return;
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateInternal(*w, nullptr, true, true);
    InvalidateFrame(*w);
    if (w->child()) {
      if (auto p = FindQuiet(w->parent)) InvalidateInternal(*p, &w->rect, true, false);
    } else {
      CurrentBackend().Show(*w, true);
    }
  } else {
    w->style &= ~WS_VISIBLE;
    if (w->child()) {
      if (auto p = FindQuiet(w->parent)) InvalidateInternal(*p, &w->rect, true, true);
    } else {
      CurrentBackend().Show(*w, false);
    }
    // The style bit is already cleared here, so code run by the loss of capture, focus or
    // activation finds the window hidden.
    CaptureLeaves(h);
    if (w->child()) {
      FocusLeaves(h);
    } else {
      Deactivate(h);
    }
  }
}

void Minimize(const std::shared_ptr<Window>& w, bool activateNext) {
  // A second call would save the parked rectangle as normalRect and lose the place to restore to.
  if (w->minimized) return;
  HWND h = w->handle;
  w->normalRect = w->rect;
  w->minimized = true;
  w->style |= WS_MINIMIZE;
  // The parked rectangle is 160 by 31, from (-32000, -32000) to (-31840, -31969). The surface
  // keeps its old size, because ResizeSurface skips minimized windows.
  w->rect = {kMinimizedX, kMinimizedX, kMinimizedX + 160, kMinimizedX + 31};
  if (!(w->style & WS_VISIBLE)) ShowState(w, true);
  CurrentBackend().Minimize(*w);
  SendSizeMove(h, true, true);
  if (activateNext && IsWindow(h)) Deactivate(h);
}

void Restore(const std::shared_ptr<Window>& w) {
  if (!w->minimized) return;
  // The flag must be cleared and the rectangle put back before ResizeSurface, which returns at
  // once for a minimized window and otherwise reads w->rect. The size may really differ from the
  // surface's, since PlaceWindow edits normalRect while the window is minimized.
  w->minimized = false;
  w->style &= ~WS_MINIMIZE;
  w->rect = w->normalRect;
  ResizeSurface(*w);
  CurrentBackend().Place(*w);
  InvalidateInternal(*w, nullptr, true, true);
  InvalidateFrame(*w);
  SendSizeMove(w->handle, true, true);
}

}  // namespace

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Right and bottom edges lie outside: a rectangle from 0 to 10 contains 9 but not 10. Rectangles
// that only touch therefore share no point.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
RECT Offset(RECT r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that don't overlap give crossed edges, which are turned into all zeros. For x
  // ranges 0 to 10 and 20 to 30, left is 20 and right is 10.
  if (Empty(r)) return {0, 0, 0, 0};
  return r;
}

RECT Union(const RECT& a, const RECT& b) {
  // An empty operand must not stretch the result towards its position. If both are empty, b comes
  // back as it is, not zeroed; UnionRect does that itself.
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

SIZE ScreenSize() { return CurrentBackend().Screen(); }

// The first matching border style wins, and the edge styles add to it. WS_CAPTION with
// WS_THICKFRAME and a menu gives a border of 4, a caption of 22 and a menu of 20, so the client
// area starts 46 below the window's top.
Frame FrameOf(DWORD style, DWORD exStyle, bool hasMenu) {
  Frame f;
  int border = 0;
  if (style & WS_THICKFRAME)
    border = kSizeFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    border = kFixedFrame;
  else if (style & WS_BORDER)
    border = 1;
  if (exStyle & WS_EX_CLIENTEDGE) border += 2;
  if (exStyle & WS_EX_STATICEDGE) border += 1;
  f.left = f.right = f.top = f.bottom = border;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Both must be set, or a window with
  // a plain border would get a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) f.caption = kCaption;
  if (hasMenu && !(style & WS_CHILD)) f.menu = kMenuBar;
  return f;
}

Frame FrameOf(const Window& w) { return FrameOf(w.style, w.exStyle, w.menu != nullptr); }

// The result is relative to the window's own top left corner, not to the screen.
RECT ClientInWindow(const Window& w) {
  Frame f = FrameOf(w);
  int width = Width(w.rect), height = Height(w.rect);
  RECT r{f.left, f.top + f.caption + f.menu, width - f.right, height - f.bottom};
  // A window smaller than its frame gets an empty client area instead of a negative size. With a
  // border of 4, a caption of 22 and a height of 20, top is 26 and bottom would be 16, so bottom
  // becomes 26.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Calls ClientOriginOnScreen for the parent, which calls back here, so the pair climbs the parent
// chain until a top-level window ends it. With a top-level window at (100, 50), a border of 4 and
// a caption of 22, its client origin is (104, 76), and a child at (10, 10) lands at (114, 86).
RECT WindowRectOnScreen(const Window& w) {
  if (!w.child()) return w.rect;
  auto p = FindQuiet(w.parent);
  if (!p) return w.rect;
  POINT o = ClientOriginOnScreen(*p);
  return Offset(w.rect, o.x, o.y);
}

POINT ClientOriginOnScreen(const Window& w) {
  RECT r = WindowRectOnScreen(w);
  RECT c = ClientInWindow(w);
  return {r.left + c.left, r.top + c.top};
}

RECT ClientRectOnScreen(const Window& w) {
  RECT r = WindowRectOnScreen(w);
  return Offset(ClientInWindow(w), r.left, r.top);
}

// Surface coordinates count from the top left corner of the top-level window, frame included,
// since children draw into that window's surface. The client area is clipped by the client area of
// each ancestor and then by the surface itself. Siblings lying over the window are not taken out.
RECT VisibleClientInSurface(const Window& w, POINT* origin) {
  auto top = TopLevelOf(FindQuiet(w.handle));
  POINT base = top ? POINT{top->rect.left, top->rect.top} : POINT{0, 0};
  RECT clip = Offset(ClientRectOnScreen(w), -base.x, -base.y);
  // Taken before clipping: drawing coordinates count from the real client origin, which may be
  // negative or outside the visible part.
  if (origin) *origin = {clip.left, clip.top};
  if (w.child()) {
    auto p = FindQuiet(w.parent);
    while (p) {
      clip = Intersect(clip, Offset(ClientRectOnScreen(*p), -base.x, -base.y));
      if (!p->child()) break;
      p = FindQuiet(p->parent);
    }
  }
  if (top && top->surface) clip = Intersect(clip, {0, 0, top->surface->width, top->surface->height});
  return clip;
}

// Room for a window as large as the screen: memory not yet touched costs
// nothing, and the window then grows in place.
static size_t SurfaceRoom(size_t count) {
  const SIZE screen = ScreenSize();
  // Negative screen sizes are raised to 0 before the cast, which would otherwise turn them into
  // huge counts.
  return std::max(
      count, static_cast<size_t>(std::max<LONG>(screen.cx, 0)) * static_cast<size_t>(std::max<LONG>(screen.cy, 0)));
}

// Fits a top-level window's surface to its rect and keeps the drawn pixels that both sizes share.
// Pixels are stored row by row with the width as pitch, so a new width means that rows have to
// move.
void ResizeSurface(Window& w) {
  if (w.child() || w.minimized) return;
  int width = std::max(0, Width(w.rect)), height = std::max(0, Height(w.rect));
  auto old = w.surface;
  if (old && old->width == width && old->height == height) return;
  constexpr uint32_t kUnpainted = 0xFFD4D0C8u;
  // The cast comes first so that the product is computed in size_t and can't overflow an int.
  const size_t count = static_cast<size_t>(width) * height;
  // Nobody else holds the surface: its rows move within the memory it has,
  // which a start-up's few resizes would otherwise fault in afresh each time.
  if (old && old.use_count() == 2) {
    std::vector<uint32_t>& px = old->pixels;
    const int ow = old->width, cw = std::min(width, ow), ch = std::min(height, old->height);
    if (count > px.capacity()) px.reserve(SurfaceRoom(count));
    if (w.surfaceBlank) {
      // A window sized before it ever drew (a start-up's few resizes
      // before it shows): only pixels it gains are filled.
      px.resize(count, kUnpainted);
      old->width = width;
      old->height = height;
      return;
    }
    // Growing comes before the rows move and shrinking after, so the buffer holds both the old and
    // the new layout in between.
    if (count > px.size()) px.resize(count, kUnpainted);
    auto row = [&](int y, int pitch) { return px.data() + static_cast<size_t>(y) * pitch; };
    // Wider rows move down from the last, narrower ones up from the first.
    if (width > ow) {
      // From width 4 to 6, row 1 moves from offset 4 to 6 and then covers 6 to 11, where old row 2
      // began at 8. Going from the last row up, row 2 has already left. Source and target can
      // overlap within a row, hence memmove.
      for (int y = ch - 1; y >= 0; --y) {
        std::memmove(row(y, width), row(y, ow), static_cast<size_t>(cw) * sizeof(uint32_t));
        std::fill(row(y, width) + cw, row(y, width) + width, kUnpainted);
      }
    } else if (width < ow) {
      // Row 0 is already in place. From width 6 to 4, row 1 moves from offset 6 to 4 and ends
      // before old row 2 at 12, so going downwards destroys nothing still needed.
      for (int y = 1; y < ch; ++y) std::memmove(row(y, width), row(y, ow), static_cast<size_t>(cw) * sizeof(uint32_t));
    }
    // Below the kept rows there may be leftovers of the old layout, which the resize above did not
    // overwrite. When the height did not grow, this range is empty.
    std::fill(row(ch, width), px.data() + count, kUnpainted);
    px.resize(count);
    old->width = width;
    old->height = height;
    return;
  }
  // A new surface: DCs still open on the old one keep drawing into it harmlessly.
  auto s = std::make_shared<Surface>();
  s->width = width;
  s->height = height;
  // Reserving first lets later sizes up to the screen's area reuse this memory through the branch
  // above.
  s->pixels.reserve(SurfaceRoom(count));
  s->pixels.assign(count, kUnpainted);
  // A blank surface holds no drawing worth copying. The copy uses each surface's own width as its
  // row pitch.
  if (old && !w.surfaceBlank) {
    int cw = std::min(width, old->width), ch = std::min(height, old->height);
    for (int y = 0; y < ch; ++y)
      std::copy_n(old->pixels.begin() + static_cast<size_t>(y) * old->width, cw,
                  s->pixels.begin() + static_cast<size_t>(y) * width);
  }
  w.surface = s;
}

// Fills in defaults, then lets the window change them through WM_GETMINMAXINFO. The handler may
// destroy the window, so callers must check the handle afterwards.
MINMAXINFO MinMaxOf(HWND handle) {
  MINMAXINFO mm{};
  auto w = FindQuiet(handle);
  SIZE s = ScreenSize();
  Frame f = w ? FrameOf(*w) : Frame{};
  // The maximized frame hangs over the screen edges so that the client area reaches them. With a
  // border of 4 and a screen 1024 wide, the width is 1032 and the position -4.
  mm.ptMaxSize = {s.cx + f.left + f.right, s.cy + f.top + f.bottom};
  mm.ptMaxPosition = {-f.left, -f.top};
  mm.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mm.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  if (w) Send(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  return mm;
}

// Coordinates are the parent's client coordinates for a child and screen coordinates otherwise.
// Z-order, showing and activation are left to SetWindowPos. A true result doesn't promise that the
// window still exists, since the messages sent at the end may destroy it.
bool PlaceWindow(HWND handle, int x, int y, int cx, int cy, UINT flags) {
  auto w = Find(handle);
  if (!w) return false;
  // While minimized, only the rectangle to restore to is changed. Surface, backend and messages
  // wait until Restore.
  RECT& target = w->minimized ? w->normalRect : w->rect;
  RECT old = target;
  RECT next = old;
  if (!(flags & SWP_NOMOVE)) next = Offset(next, x - next.left, y - next.top);
  if (!(flags & SWP_NOSIZE)) {
    cx = std::max(0, cx);
    cy = std::max(0, cy);
    if (Sizable(*w)) {
      MINMAXINFO mm = MinMaxOf(handle);
      // std::clamp needs a lower bound no greater than the upper one, and a WM_GETMINMAXINFO
      // handler can break that. The upper bound is raised, so the minimum wins.
      cx = std::clamp<int>(cx, mm.ptMinTrackSize.x, std::max(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x));
      cy = std::clamp<int>(cy, mm.ptMinTrackSize.y, std::max(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y));
      if (!IsWindow(handle)) return false;
    }
    next.right = next.left + cx;
    next.bottom = next.top + cy;
  }
  bool moved = next.left != old.left || next.top != old.top;
  bool sized = Width(next) != Width(old) || Height(next) != Height(old);
  // A frame change can alter the client area while the outer size stays the same, so it is treated
  // as a resize: it repaints and sends WM_SIZE.
  if (flags & SWP_FRAMECHANGED) sized = true;
  // Must be stored before ResizeSurface, Repaint and Place, which work from the window's current
  // rectangle.
  target = next;
  if (!w->minimized && (moved || sized)) {
    if (sized) {
      ResizeSurface(*w);
      if (!(flags & SWP_NOREDRAW)) Repaint(*w, old);
    } else if (w->child() && !(flags & SWP_NOREDRAW)) {
      Repaint(*w, old);
    }
    if (!w->child()) CurrentBackend().Place(*w);
  }
  if (!(flags & SWP_NOZORDER)) {
    (void)0;  // z-order requests are handled by the caller
  }
  // Sent last, when rectangle, surface and backend agree, because a handler may query the geometry
  // or move the window again.
  if (!w->minimized) SendSizeMove(handle, moved, sized);
  return true;
}

}  // namespace zelq::user

using namespace zelq::user;

// An index not listed gives 0, which a caller can't tell from a real value of 0.
int GetSystemMetrics(int index) {
  SIZE s = ScreenSize();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return s.cx;
    case SM_CYSCREEN:
      return s.cy;
    case SM_CYFULLSCREEN:
      return s.cy - kCaption;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 16;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kFixedFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizeFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYMENU:
      return kMenuBar;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return kCaption - 4;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      // One caption and two sizing borders, 22 + 2 * 4 = 30, which leaves a client height of 0 for
      // a sizable window without a menu.
      return kCaption + 2 * kSizeFrame;
    case SM_CXMAXTRACK:
      return s.cx + 12;
    case SM_CYMAXTRACK:
      return s.cy + 12;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
  }
  return 0;
}

// Returns whether the window was visible before, not whether the call worked. An unknown command
// also sets the last error. Minimizing and activation apply to top-level windows only.
BOOL ShowWindow(HWND handle, int command) {
  auto w = Find(handle);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) != 0;
  bool top = !w->child();
  switch (command) {
    case SW_HIDE:
      if (was) ShowState(w, false);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (top) Minimize(w, command != SW_SHOWMINIMIZED);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWMAXIMIZED:
      if (!was) ShowState(w, true);
      // SW_SHOW and the other show commands leave a minimized window minimized; only these two
      // bring it back.
      if (top && w->minimized && (command == SW_RESTORE || command == SW_SHOWNORMAL)) Restore(w);
      // The handle and WS_VISIBLE are checked again because handlers run by the steps above may
      // have destroyed or hidden the window.
      if (top && IsWindow(handle) && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && (w->style & WS_VISIBLE) &&
          !(w->exStyle & WS_EX_NOACTIVATE))
        Activate(handle, WA_ACTIVE);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      break;
  }
  return was;
}

BOOL IsWindowVisible(HWND handle) {
  auto w = FindQuiet(handle);
  return w && VisibleChain(*w);
}

BOOL IsIconic(HWND handle) {
  auto w = FindQuiet(handle);
  return w && w->minimized;
}

// Geometry comes first, then z-order, then visibility. If both the show and hide flags are given,
// hiding comes last and wins. The shared pointer w keeps the object usable even if a handler
// destroys the window on the way.
BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = Find(handle);
  if (!w) return FALSE;
  if (!PlaceWindow(handle, x, y, cx, cy, flags)) return FALSE;
  if (!(flags & SWP_NOZORDER)) {
    if (w->child()) {
      if (auto p = FindQuiet(w->parent)) {
        auto& list = p->children;
        // Removing the handle first keeps it in the list only once. The front of the list is the
        // top of the z-order, as ChildAt takes the first child that is hit.
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
        if (insertAfter == HWND_BOTTOM)
          list.push_back(handle);
        else
          list.insert(list.begin(), handle);
        InvalidateInternal(*w, nullptr, true, true);
      }
    } else if (insertAfter != HWND_BOTTOM) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      RaiseTopLevel(handle);
      CurrentBackend().Raise(*w);
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(handle, SW_HIDE);
  if (flags & SWP_FRAMECHANGED) InvalidateFrame(*w);
  return TRUE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
  // The null insertAfter is ignored because of SWP_NOZORDER.
  return SetWindowPos(handle, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND handle) {
  auto w = Find(handle);
  if (!w) return FALSE;
  // The zeros are placeholders: SWP_NOMOVE and SWP_NOSIZE keep the child's place and size.
  if (w->child()) return SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  RaiseTopLevel(handle);
  CurrentBackend().Raise(*w);
  if ((w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) Activate(handle, WA_ACTIVE);
  return TRUE;
}

BOOL GetWindowPlacement(HWND handle, WINDOWPLACEMENT* p) {
  auto w = Find(handle);
  if (!w || !p) return FALSE;
  p->flags = 0;
  // Minimized is tested first, since a minimized window normally has WS_VISIBLE set too.
  p->showCmd = w->minimized ? SW_SHOWMINIMIZED : (w->style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
  p->ptMinPosition = {kMinimizedX, kMinimizedX};
  p->ptMaxPosition = {-1, -1};
  // While minimized, rect holds only the parked position, so the saved rectangle is reported.
  p->rcNormalPosition = w->minimized ? w->normalRect : w->rect;
  return TRUE;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
  auto w = Find(handle);
  if (!w || !rect) return FALSE;
  *rect = WindowRectOnScreen(*w);
  return TRUE;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
  auto w = Find(handle);
  if (!w || !rect) return FALSE;
  // Only the size is used; client coordinates start at (0, 0) by definition.
  RECT c = ClientInWindow(*w);
  *rect = {0, 0, Width(c), Height(c)};
  return TRUE;
}

BOOL ClientToScreen(HWND handle, LPPOINT p) {
  auto w = Find(handle);
  if (!w || !p) return FALSE;
  POINT o = ClientOriginOnScreen(*w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND handle, LPPOINT p) {
  auto w = Find(handle);
  if (!w || !p) return FALSE;
  POINT o = ClientOriginOnScreen(*w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

// A null window stands for the screen, with origin (0, 0). With client origins (100, 50) and (30,
// 20), each point shifts by (70, 30). The result packs the low 16 bits of dx and dy; 0 means
// failure, but also two equal origins.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && !ClientToScreen(from, &a)) return 0;
  if (to && !ClientToScreen(to, &b)) return 0;
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(dx, dy);
}

// The reverse of ClientInWindow, built on the same FrameOf so that the two agree. With WS_CAPTION
// and no menu, {0, 0, 200, 100} becomes {-3, -25, 203, 103}.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  Frame f = FrameOf(style, exStyle, menu != FALSE);
  rect->left -= f.left;
  rect->right += f.right;
  rect->top -= f.top + f.caption + f.menu;
  rect->bottom += f.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

namespace {
// Goes down to the deepest child under the point. Hidden and disabled children are passed over, so
// the point falls to a sibling behind them or to the parent.
HWND ChildAt(const std::shared_ptr<Window>& w, POINT screen) {
  for (HWND c : w->children) {
    auto k = FindQuiet(c);
    if (!k || !(k->style & WS_VISIBLE) || (k->style & WS_DISABLED)) continue;
    if (Contains(WindowRectOnScreen(*k), screen)) return ChildAt(k, screen);
  }
  return w->handle;
}
}  // namespace

HWND WindowFromPoint(POINT screen) {
  for (HWND h : TopLevelWindows()) {
    auto w = FindQuiet(h);
    if (!w || !(w->style & WS_VISIBLE) || w->minimized) continue;
    // Only children are skipped for being disabled; a disabled top-level window can still be
    // returned.
    if (Contains(w->rect, screen)) return ChildAt(w, screen);
  }
  return nullptr;
}

// Returns whether the window was disabled before, so FALSE doesn't mean failure.
BOOL EnableWindow(HWND handle, BOOL enable) {
  auto w = Find(handle);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable == !wasDisabled) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    CaptureLeaves(handle);
    // The focus is remembered before SetFocus clears it. A dialog that holds the focus itself is
    // not recorded as its own saved focus.
    if (HWND focus = GetFocus(); focus && IsDescendant(handle, focus)) {
      // A dialog gets it back when it is active again (after the box it
      // waits for).
      if (w->dialog && focus != handle) w->dialog->savedFocus = focus;
      SetFocus(nullptr);
    }
  }
  // A window that looks different disabled repaints itself on WM_ENABLE (the
  // controls do); repainting here erased a dialog whose owned box opened.
  Send(handle, WM_ENABLE, enable, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND handle) {
  auto w = FindQuiet(handle);
  return w && !(w->style & WS_DISABLED);
}

// ---------------------------------------------------------------- rectangles

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = {left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT to, const RECT* from) {
  if (!to || !from) return FALSE;
  *to = *from;
  return TRUE;
}
// A null pointer counts as empty, whereas PtInRect answers FALSE for one.
BOOL IsRectEmpty(const RECT* r) { return !r || Empty(*r); }
BOOL PtInRect(const RECT* r, POINT p) { return r && Contains(*r, p); }
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  *r = Offset(*r, dx, dy);
  return TRUE;
}
// Negative amounts shrink the rectangle and may cross its edges: {0, 0, 10, 10} by -6 gives {6, 6,
// 4, 4}, which Empty reports as empty.
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  *r = {r->left - dx, r->top - dy, r->right + dx, r->bottom + dy};
  return TRUE;
}
// The result is computed before it is stored, so out may be the same rectangle as a or b.
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  *out = Intersect(*a, *b);
  return !Empty(*out);
}
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  *out = Union(*a, *b);
  // Two empty inputs can leave b's odd edges in the result, so it is zeroed here.
  if (Empty(*out)) *out = {0, 0, 0, 0};
  return !Empty(*out);
}
// Compares edges exactly, so two empty rectangles at different places are not equal. A null
// pointer gives FALSE, even when both are null.
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
