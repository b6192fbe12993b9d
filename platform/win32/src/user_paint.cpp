// Invalid areas, WM_PAINT, window device contexts and presenting pixels.
#include <mutex>
#include <unordered_map>

#include "user_backend.h"
#include "user_internal.h"
#include "zelq/gdi.h"

namespace zelq::user {
namespace {

// Window DCs that are open, to show their pixels when they are released.
struct OpenDC {
  HWND window;
  // In surface coordinates: the clip the context was opened with, cut down to what was drawn on
  // release.
  RECT surfaceRect;
};

struct OpenDCs {
  std::mutex lock;
  std::unordered_map<HDC, OpenDC> dcs;
};

// Allocated once and not destroyed, so contexts can still be released while static objects are
// torn down at exit.
OpenDCs& openDCs() {
  static OpenDCs* t = new OpenDCs;
  return *t;
}

// Records the new context with its window and clip; ReleaseDC needs that entry to know what to
// present.
HDC OpenSurfaceDC(HWND h, const std::shared_ptr<Surface>& surface, POINT origin, RECT clip) {
  HDC dc = CreateSurfaceDC(surface, origin, clip);
  if (dc) {
    OpenDCs& t = openDCs();
    std::lock_guard<std::mutex> g(t.lock);
    t.dcs[dc] = {h, clip};
  }
  return dc;
}

RECT ClientRectOf(const Window& w) {
  RECT c = ClientInWindow(w);
  return {0, 0, Width(c), Height(c)};
}

// Client contexts draw straight into the top-level window's surface. clientPart is in client
// coordinates and is moved by the client origin: with the origin at (10,30), {0,0,50,20} becomes
// {10,30,60,50}.
HDC WindowDC(HWND h, const RECT* clientPart) {
  auto w = Find(h);
  if (!w) return nullptr;
  auto top = TopLevelOf(w);
  if (!top || !top->surface) return nullptr;
  POINT origin;
  RECT clip = VisibleClientInSurface(*w, &origin);
  if (clientPart) clip = Intersect(clip, Offset(*clientPart, origin.x, origin.y));
  return OpenSurfaceDC(h, top->surface, origin, clip);
}

}  // namespace

// Takes client coordinates, null meaning the whole client area, and walks down into visible
// children, handing each its share of the area.
void InvalidateInternal(Window& w, const RECT* clientRect, bool erase, bool children) {
  RECT client = ClientRectOf(w);
  RECT r = clientRect ? Intersect(*clientRect, client) : client;
  if (Empty(r)) return;
  // One rectangle holds everything pending, so {0,0,10,10} and {50,50,60,60} together also cover
  // the space between them.
  w.invalid = Union(w.invalid, r);
  if (erase) w.erase = true;
  w.queue->Wake();
  if (!children) return;
  for (HWND c : w.children) {
    auto k = FindQuiet(c);
    if (!k || !(k->style & WS_VISIBLE)) continue;
    RECT overlap = Intersect(r, k->rect);
    if (Empty(overlap)) continue;
    if (overlap.left != k->rect.left || overlap.top != k->rect.top || overlap.right != k->rect.right ||
        overlap.bottom != k->rect.bottom || FrameOf(*k).left)
      k->frameDirty = true;
    RECT inner = ClientInWindow(*k);
    // From this client area to the child's: with the child at (20,30) and its client inset by
    // (2,2), an overlap starting at (30,40) starts at (8,8). Parts on the child's frame are
    // clipped off by the call.
    RECT part = Offset(overlap, -k->rect.left - inner.left, -k->rect.top - inner.top);
    InvalidateInternal(*k, &part, erase, true);
  }
}

void InvalidateFrame(Window& w) {
  Frame f = FrameOf(w);
  if (!w.child() || f.left || f.caption) {
    w.frameDirty = true;
    w.queue->Wake();
  }
}

void Present(Window& top, const RECT& surfaceRect) {
  // A hidden window shows nothing; the display asks for its pixels when it
  // appears.
  if (top.child() || Empty(surfaceRect) || !(top.style & WS_VISIBLE) || top.minimized) return;
  CurrentBackend().Present(top, surfaceRect);
}

void PaintFrame(HWND h) {
  auto w = FindQuiet(h);
  if (!w || !w->frameDirty) return;
  // Cleared before sending, so a WM_NCPAINT handler that gets back here does not send the message
  // again.
  w->frameDirty = false;
  Send(h, WM_NCPAINT, 1, 0);
}

}  // namespace zelq::user

using namespace zelq::user;

BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  if (!h) {
    for (HWND t : TopLevelWindows())
      if (auto w = FindQuiet(t)) {
        InvalidateInternal(*w, nullptr, erase, true);
        InvalidateFrame(*w);
      }
    return TRUE;
  }
  auto w = Find(h);
  if (!w) return FALSE;
  InvalidateInternal(*w, rect, erase != FALSE, true);
  return TRUE;
}

// A rectangle that covers only part changes nothing: with {0,0,100,100} invalid, validating
// {0,0,100,50} leaves all of it pending.
BOOL ValidateRect(HWND h, const RECT* rect) {
  auto w = Find(h);
  if (!w) return FALSE;
  // The invalid area is kept as one rectangle: it goes when the rectangle covers it.
  if (!rect || (rect->left <= w->invalid.left && rect->top <= w->invalid.top && rect->right >= w->invalid.right &&
                rect->bottom >= w->invalid.bottom)) {
    w->invalid = {};
    w->erase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND h, LPRECT rect, BOOL) {
  auto w = Find(h);
  if (!w) return FALSE;
  if (rect) *rect = w->invalid;
  return !Empty(w->invalid);
}

// Paints at once by sending instead of waiting for the queue: the frame, then the client area,
// then the children from last to first.
BOOL UpdateWindow(HWND h) {
  auto w = Find(h);
  if (!w) return FALSE;
  if (!VisibleChain(*w) || w->minimized) return TRUE;
  PaintFrame(h);
  if (!Empty(w->invalid) || w->erase) Send(h, WM_PAINT, 0, 0);
  // A copy, because paint handlers may create or destroy children during the walk; IsWindow skips
  // those already gone.
  auto kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (IsWindow(*it)) UpdateWindow(*it);
  return TRUE;
}

HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  auto w = Find(h);
  if (!w || !ps) return nullptr;
  PaintFrame(h);
  RECT r = Intersect(w->invalid, ClientRectOf(*w));
  bool erase = w->erase;
  // Emptied before any erase message goes out, so an invalidation made while painting stays
  // pending for the next round.
  w->invalid = {};
  w->erase = false;
  *ps = {};
  ps->rcPaint = r;
  ps->hdc = WindowDC(h, &r);
  // A zero answer means the handler did not erase, and fErase then tells the painter to do it.
  if (erase && ps->hdc) ps->fErase = Send(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) == 0;
  return ps->hdc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  ReleaseDC(h, ps->hdc);
  return TRUE;
}

HDC GetDC(HWND h) {
  if (!h) return CreateCompatibleDC(nullptr);
  return WindowDC(h, nullptr);
}

// Like WindowDC, but the origin is the window's outer corner, so the frame can be drawn too. A
// child is also clipped to its parent's visible client area.
HDC GetWindowDC(HWND h) {
  auto w = Find(h);
  if (!w) return nullptr;
  auto top = TopLevelOf(w);
  if (!top || !top->surface) return nullptr;
  RECT onScreen = WindowRectOnScreen(*w);
  POINT origin{onScreen.left - top->rect.left, onScreen.top - top->rect.top};
  RECT clip = Offset(onScreen, -top->rect.left, -top->rect.top);
  if (w->child()) {
    POINT ignored;
    auto p = FindQuiet(w->parent);
    if (p) clip = Intersect(clip, VisibleClientInSurface(*p, &ignored));
  }
  clip = Intersect(clip, {0, 0, top->surface->width, top->surface->height});
  return OpenSurfaceDC(h, top->surface, origin, clip);
}

// The entry leaves the table under the lock, and presenting happens after it is released. The
// drawn area has to be read before DeleteDC ends the context. A context without an entry, such as
// the one from GetDC(nullptr), is just deleted.
int ReleaseDC(HWND h, HDC dc) {
  if (!dc) return 0;
  OpenDC open{};
  bool found = false;
  {
    OpenDCs& t = openDCs();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.dcs.find(dc);
    if (it != t.dcs.end()) {
      open = it->second;
      found = true;
      t.dcs.erase(it);
    }
  }
  // Only what the context drew goes to the screen: a control's update shows
  // its own rectangle, not the whole window each time.
  if (found) open.surfaceRect = Intersect(open.surfaceRect, zelq::SurfaceDCDrawnArea(dc));
  DeleteDC(dc);
  if (found)
    if (auto top = TopLevelOf(FindQuiet(open.window))) Present(*top, open.surfaceRect);
  return 1;
}
