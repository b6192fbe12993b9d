// Invalid areas, WM_PAINT, window device contexts and presenting pixels.
#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "user_backend.h"
#include "user_internal.h"
#include "zelq/blocking.h"
#include "zelq/gdi.h"

namespace zelq::user {
namespace {

// Window DCs that are open, to show their pixels when they are released.
struct OpenDC {
  // The window that the context was opened for, which may be a child; ReleaseDC finds the
  // top-level window from it.
  HWND window;
  // In coordinates of the top-level window's surface. It starts as the clip rectangle and is
  // narrowed on release to what was drawn.
  RECT surfaceRect;
};

// Shared by all threads, so the map is touched only under the lock.
struct OpenDCs {
  std::mutex lock;
  std::unordered_map<HDC, OpenDC> dcs;
};

OpenDCs& openDCs() {
  // Allocated once and never freed, so contexts can still be released while static objects are
  // being destroyed.
  static OpenDCs* t = new OpenDCs;
  return *t;
}

// Records each context it opens so that ReleaseDC knows what to show. A failed creation is passed
// on as null and leaves no record.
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

// Too many pieces cost more to clip by than painting a little more does.
constexpr size_t kMaxInvalidPieces = 32;

// A context for the window's client area, limited to `update` (client
// coordinates) when given.
HDC WindowDC(HWND h, const Region* update) {
  auto w = Find(h);
  if (!w) return nullptr;
  auto top = TopLevelOf(w);
  // Pixels live in the surface of the top-level window, and children draw into that same surface.
  // Without it there is nothing to draw on.
  if (!top || !top->surface) return nullptr;
  POINT origin;
  RECT clip = VisibleClientInSurface(*w, &origin);
  Region area;
  if (update) {
    // Works on a copy, moved from client to surface coordinates, so the caller's region is
    // unchanged.
    Region moved = *update;
    moved.Offset(origin.x, origin.y);
    moved.Intersect(clip);
    // DrawableArea takes a rectangle, so it gets the bounds; the second intersection restores the
    // exact shape of the update.
    area = DrawableArea(*w, moved.Bounds());
    area.Intersect(moved);
  } else {
    area = DrawableArea(*w, clip);
  }
  top->surfaceBlank = false;
  HDC dc = OpenSurfaceDC(h, top->surface, origin, area.Bounds());
  // The bounds already clip exactly when the area is one rectangle; a more complex one needs the
  // region as well.
  if (dc && area.Kind() == COMPLEXREGION) SetSurfaceDCRegion(dc, area);
  return dc;
}

}  // namespace

// Both clip and result are in surface coordinates. Visible children are cut out if the window
// clips them, then the siblings above it, and the same for each ancestor that clips its siblings.
Region DrawableArea(const Window& w, const RECT& clip) {
  Region area(clip);
  if (area.Empty()) return area;
  auto top = TopLevelOf(FindQuiet(w.handle));
  // Window rectangles come in screen coordinates; subtracting the top-level window's position
  // turns them into surface coordinates.
  POINT base = top ? POINT{top->rect.left, top->rect.top} : POINT{0, 0};
  auto cut = [&](HWND h) {
    auto k = FindQuiet(h);
    if (k && (k->style & WS_VISIBLE)) area.Subtract(Offset(WindowRectOnScreen(*k), -base.x, -base.y));
  };
  if (w.style & WS_CLIPCHILDREN)
    for (HWND c : w.children) cut(c);
  // Siblings before a window in its parent's list are above it.
  std::shared_ptr<Window> held;
  const Window* cur = &w;
  while (cur->child() && !area.Empty()) {
    auto parent = FindQuiet(cur->parent);
    if (!parent) break;
    if (cur->style & WS_CLIPSIBLINGS)
      for (HWND s : parent->children) {
        // The list runs from top to bottom, so the windows after this one lie beneath it and cover
        // nothing.
        if (s == cur->handle) break;
        cut(s);
      }
    // Keeps the parent alive while cur points into it.
    held = parent;
    cur = held.get();
  }
  return area;
}

void InvalidateInternal(Window& w, const RECT* clientRect, bool erase, bool allChildren) {
  // A null rectangle means the whole client area. Unless all children are asked for, a window with
  // WS_CLIPCHILDREN keeps the invalid area to itself.
  InvalidateArea(w, Region(clientRect ? *clientRect : ClientRectOf(w)), erase,
                 allChildren ? Children::kAll : Children::kUnclipped);
}

void InvalidateArea(Window& w, Region area, bool erase, Children children) {
  area.Intersect(ClientRectOf(w));
  if (area.Empty()) return;
  w.invalid.Add(area);
  if (w.invalid.Rects().size() > kMaxInvalidPieces) w.invalid = Region(w.invalid.Bounds());
  // Only ever set here: invalidating again without erase doesn't cancel an erase that is still
  // due.
  if (erase) w.erase = true;
  w.queue->Wake();
  if (children == Children::kNone || (children == Children::kUnclipped && (w.style & WS_CLIPCHILDREN))) return;
  for (HWND c : w.children) {
    auto k = FindQuiet(c);
    if (!k || !(k->style & WS_VISIBLE) || !area.Intersects(k->rect)) continue;
    Region part = area;
    part.Intersect(k->rect);
    // A child covered completely by a single rectangle and without a left border needs no frame
    // painting. A partly covered child, or one with a border, gets its frame marked.
    RECT overlap = part.Bounds();
    if (!(part.Kind() == SIMPLEREGION && overlap.left == k->rect.left && overlap.top == k->rect.top &&
          overlap.right == k->rect.right && overlap.bottom == k->rect.bottom) ||
        FrameOf(*k).left)
      k->frameDirty = true;
    RECT inner = ClientInWindow(*k);
    // From the parent's client coordinates to the child's: with the child at 20 and its client
    // area 2 further in, x = 30 becomes 30 - 20 - 2 = 8.
    part.Offset(-k->rect.left - inner.left, -k->rect.top - inner.top);
    InvalidateArea(*k, std::move(part), erase, children);
  }
}

void InvalidateFrame(Window& w) {
  Frame f = FrameOf(w);
  // A child without border or caption has no frame to repaint, so its thread isn't woken for it.
  if (!w.child() || f.left || f.caption) {
    w.frameDirty = true;
    w.queue->Wake();
  }
}

namespace {

// What this thread drew while holding, the area of each top-level window.
struct HeldPresents {
  bool holding = false;
  std::vector<std::pair<HWND, Region>> areas;
  std::vector<HWND> painted;  // the windows whose WM_PAINT was taken while holding
};
// Each thread holds only its own drawing, so this needs no lock.
thread_local HeldPresents t_held;

void PresentNow(Window& top, const Region& area) {
  // A hidden window shows nothing; the display asks for its pixels when it
  // appears.
  if (top.child() || area.Empty() || !(top.style & WS_VISIBLE) || top.minimized) return;
  CurrentBackend().Present(top, area);
}

}  // namespace

void Present(Window& top, const RECT& surfaceRect) {
  if (top.child() || Empty(surfaceRect)) return;
  // While holding, areas are gathered into one region per top-level window, and ReleasePresents
  // shows them together.
  if (!t_held.holding) return PresentNow(top, Region(surfaceRect));
  for (auto& [h, area] : t_held.areas)
    if (h == top.handle) {
      area.Add(surfaceRect);
      return;
    }
  t_held.areas.emplace_back(top.handle, Region(surfaceRect));
}

void HoldPresents() {
  static std::once_flag hook;
  // The hook is set once for the process. It shows what a thread still holds before that thread
  // blocks, so finished drawing doesn't stay unseen while it waits.
  std::call_once(hook, [] { zelq::SetBeforeBlocking(ReleasePresents); });
  t_held.holding = true;
}

void PaintTaken(HWND window) {
  // A window painted again within the cycle (one that invalidates itself
  // as it paints) would hold its frames for ever: what it drew so far shows.
  auto& painted = t_held.painted;
  if (std::find(painted.begin(), painted.end(), window) != painted.end()) {
    ReleasePresents();
    // ReleasePresents ends the holding and clears the painted list, so holding starts again here
    // and the window is added after it.
    t_held.holding = true;
  }
  t_held.painted.push_back(window);
}

// Shows what was drawn up to now and starts a new holding cycle.
void MessageTaken() {
  ReleasePresents();
  t_held.holding = true;
}

void ReleasePresents() {
  HeldPresents& held = t_held;
  held.holding = false;
  held.painted.clear();
  if (held.areas.empty()) return;
  // Taken out before presenting, so the thread's list is already empty if presenting adds to it.
  auto areas = std::move(held.areas);
  held.areas.clear();
  // A window gone or hidden meanwhile shows nothing of it.
  for (auto& [h, area] : areas)
    if (auto w = FindQuiet(h)) PresentNow(*w, area);
}

void PaintFrame(HWND h) {
  auto w = FindQuiet(h);
  if (!w || !w->frameDirty) return;
  // Cleared before the message is sent, so a frame invalidated by the handler is painted again
  // later. The 1 stands for the whole frame.
  w->frameDirty = false;
  Send(h, WM_NCPAINT, 1, 0);
}

}  // namespace zelq::user

using namespace zelq::user;
using zelq::Region;
using zelq::SetSurfaceDCRegion;

BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  if (!h) {
    // A null window means all top-level windows, with their children and frames.
    for (HWND t : TopLevelWindows())
      if (auto w = FindQuiet(t)) {
        InvalidateInternal(*w, nullptr, erase, true);
        InvalidateFrame(*w);
      }
    return TRUE;
  }
  auto w = Find(h);
  if (!w) return FALSE;
  InvalidateInternal(*w, rect, erase != FALSE, false);
  return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* rect) {
  auto w = Find(h);
  if (!w) return FALSE;
  if (rect)
    w->invalid.Subtract(*rect);
  else
    w->invalid.Clear();
  // With nothing left to paint, a pending erase is dropped too; otherwise UpdateWindow would still
  // send WM_PAINT for it.
  if (w->invalid.Empty()) w->erase = false;
  return TRUE;
}

BOOL InvalidateRgn(HWND h, HRGN region, BOOL erase) {
  if (!region) return InvalidateRect(h, nullptr, erase);
  auto w = Find(h);
  Region area;
  if (!w || !zelq::gdi::RegionOf(region, &area)) return FALSE;
  InvalidateArea(*w, std::move(area), erase != FALSE, Children::kUnclipped);
  return TRUE;
}

BOOL ValidateRgn(HWND h, HRGN region) {
  if (!region) return ValidateRect(h, nullptr);
  auto w = Find(h);
  Region area;
  if (!w || !zelq::gdi::RegionOf(region, &area)) return FALSE;
  w->invalid.Subtract(area);
  if (w->invalid.Empty()) w->erase = false;
  return TRUE;
}

int GetUpdateRgn(HWND h, HRGN region, BOOL) {
  auto w = Find(h);
  // Copies the invalid region out and leaves the window's own as it is; 0 reports failure.
  if (!w || !zelq::gdi::SetRegionOf(region, w->invalid)) return 0;
  return w->invalid.Kind();
}

BOOL RedrawWindow(HWND h, const RECT* rect, HRGN region, UINT flags) {
  auto w = Find(h);
  if (!w) return FALSE;
  Region area;
  // A region takes precedence over the rectangle, and with neither the whole client area is meant.
  if (region) {
    if (!zelq::gdi::RegionOf(region, &area)) return FALSE;
  } else {
    RECT c = ClientInWindow(*w);
    area = Region(rect ? *rect : RECT{0, 0, Width(c), Height(c)});
  }
  // Children follow the flags, or the parent's own clipping without them.
  bool allChildren = (flags & RDW_ALLCHILDREN) != 0;
  // If both flags are given, invalidating wins.
  if (flags & RDW_INVALIDATE) {
    InvalidateArea(*w, area, (flags & RDW_ERASE) != 0,
                   (flags & RDW_NOCHILDREN) ? Children::kNone
                   : allChildren            ? Children::kAll
                                            : Children::kUnclipped);
    if (flags & RDW_FRAME) InvalidateFrame(*w);
  } else if (flags & RDW_VALIDATE) {
    // Walks down the children as InvalidateArea does. It is a std::function so that it can call
    // itself by name.
    std::function<void(Window&, Region)> validate = [&](Window& k, Region part) {
      k.invalid.Subtract(part);
      if (k.invalid.Empty() || (flags & RDW_NOERASE)) k.erase = false;
      if ((flags & RDW_NOCHILDREN) || (!allChildren && (k.style & WS_CLIPCHILDREN))) return;
      for (HWND c : k.children) {
        auto child = FindQuiet(c);
        if (!child || !part.Intersects(child->rect)) continue;
        Region sub = part;
        sub.Intersect(child->rect);
        RECT inner = ClientInWindow(*child);
        sub.Offset(-child->rect.left - inner.left, -child->rect.top - inner.top);
        validate(*child, std::move(sub));
      }
    };
    validate(*w, area);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(h);
  return TRUE;
}

BOOL GetUpdateRect(HWND h, LPRECT rect, BOOL) {
  auto w = Find(h);
  if (!w) return FALSE;
  if (rect) *rect = w->invalid.Bounds();
  return !w->invalid.Empty();
}

BOOL UpdateWindow(HWND h) {
  auto w = Find(h);
  if (!w) return FALSE;
  // Success without painting: the invalid area stays until the window can be seen.
  if (!VisibleChain(*w) || w->minimized) return TRUE;
  PaintFrame(h);
  // The frame may already have been painted above; WM_PAINT follows for the client area, or for an
  // erase alone.
  if (!w->invalid.Empty() || w->erase) Send(h, WM_PAINT, 0, 0);
  // A copy, because paint handlers may change the list or destroy windows. It is walked backwards,
  // so windows lower in the stack paint first.
  auto kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (IsWindow(*it)) UpdateWindow(*it);
  return TRUE;
}

HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  auto w = Find(h);
  if (!w || !ps) return nullptr;
  PaintFrame(h);
  // The context draws only into what was invalid.
  Region update = std::move(w->invalid);
  // The area counts as valid from here on, not from EndPaint. Whatever the erase or paint handler
  // invalidates therefore stays for the next WM_PAINT.
  w->invalid.Clear();
  update.Intersect(ClientRectOf(*w));
  bool erase = w->erase;
  w->erase = false;
  *ps = {};
  ps->rcPaint = update.Bounds();
  ps->hdc = WindowDC(h, &update);
  // WM_ERASEBKGND answers nonzero when it erased; fErase then stays FALSE, and otherwise tells the
  // painter to do it.
  if (erase && ps->hdc) ps->fErase = Send(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) == 0;
  return ps->hdc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  ReleaseDC(h, ps->hdc);
  return TRUE;
}

HDC GetDC(HWND h) {
  // A plain memory context that isn't recorded, so ReleaseDC deletes it and shows nothing.
  if (!h) return CreateCompatibleDC(nullptr);
  return WindowDC(h, nullptr);
}

HDC GetWindowDC(HWND h) {
  auto w = Find(h);
  if (!w) return nullptr;
  auto top = TopLevelOf(w);
  if (!top || !top->surface) return nullptr;
  RECT onScreen = WindowRectOnScreen(*w);
  // The origin is the corner of the whole window, frame included, where GetDC starts at the client
  // area.
  POINT origin{onScreen.left - top->rect.left, onScreen.top - top->rect.top};
  RECT clip = Offset(onScreen, -top->rect.left, -top->rect.top);
  if (w->child()) {
    POINT ignored;
    auto p = FindQuiet(w->parent);
    // A child's frame can't show outside the visible client area of its parent.
    if (p) clip = Intersect(clip, VisibleClientInSurface(*p, &ignored));
  }
  clip = Intersect(clip, {0, 0, top->surface->width, top->surface->height});
  Region area = DrawableArea(*w, clip);
  top->surfaceBlank = false;
  HDC dc = OpenSurfaceDC(h, top->surface, origin, area.Bounds());
  if (dc && area.Kind() == COMPLEXREGION) SetSurfaceDCRegion(dc, area);
  return dc;
}

int ReleaseDC(HWND /*h*/, HDC dc) {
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
      // The record is taken out under the lock, but presenting happens after the lock is released.
      t.dcs.erase(it);
    }
  }
  // Only what the context drew goes to the screen: a control's update shows
  // its own rectangle, not the whole window each time.
  if (found) open.surfaceRect = Intersect(open.surfaceRect, zelq::SurfaceDCDrawnArea(dc));
  // The drawn area has to be read before this, while the context still exists.
  DeleteDC(dc);
  if (found)
    if (auto top = TopLevelOf(FindQuiet(open.window))) Present(*top, open.surfaceRect);
  // Also the answer for a context that was not recorded, such as one from GetDC with a null
  // window.
  return 1;
}
