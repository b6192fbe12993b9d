// Device contexts: creation, selection, state, origins and clipping.
#include <algorithm>
#include <climits>

#include "gdi_internal.h"
#include "zelq/region.h"
#include "win32/errors.h"
#include "zelq/gdi.h"

namespace zelq::gdi {

// Keeps the state of drawing contexts and works out where their drawing lands. A context draws
// either into the bitmap selected into it or, when surface_ is set, into a shared surface. The
// handle functions look the context up and read or change its DcState; Pixels, RawTarget and
// Target later turn that state into a Canvas of pixels, clip and offset. Clips are stored in
// device coordinates and moved by the surface origin when a canvas is built. A bitmap has to be
// claimed before it is selected and released when it leaves.
DeviceContext::DeviceContext() {
  state.bitmap = DefaultBitmap();
  state.bitmapObject = LookupAs<Bitmap>(state.bitmap);
  state.brush = GetStockObject(WHITE_BRUSH);
  state.brushObject = LookupAs<Brush>(state.brush);
  state.pen = GetStockObject(BLACK_PEN);
  state.penObject = LookupAs<Pen>(state.pen);
  state.font = GetStockObject(SYSTEM_FONT);
  state.fontObject = LookupAs<Font>(state.font);
}

// Delegates for the stock brush, pen and font, then drops the placeholder bitmap. That bitmap was
// never claimed, so resetting the pointer is enough.
DeviceContext::DeviceContext(std::shared_ptr<Surface> surface, POINT origin, RECT clip) : DeviceContext() {
  state.bitmap = nullptr;
  state.bitmapObject.reset();
  surface_ = std::move(surface);
  origin_ = origin;
  surfaceClip_ = clip;
}

DeviceContext::~DeviceContext() { ReleaseBitmaps(); }

// Release changes a bitmap only while this handle holds it, so running twice, from DeleteDC and
// then the destructor, does no harm, nor does a bitmap that appears in several saved states.
void DeviceContext::ReleaseBitmaps() {
  if (state.bitmapObject) state.bitmapObject->Release(handle);
  for (auto& s : saved)
    if (s.bitmapObject) s.bitmapObject->Release(handle);
}

POINT DeviceContext::DeviceOffset() const {
  // With a viewport origin of 10 and a window origin of 4, logical x 0 becomes device x 6.
  return POINT{state.viewportOrg.x - state.windowOrg.x, state.viewportOrg.y - state.windowOrg.y};
}

Canvas DeviceContext::Pixels() {
  Canvas c;
  POINT d = DeviceOffset();
  if (surface_) {
    Surface& s = *surface_;
    // The canvas stays empty, and so not Usable, unless the buffer holds width * height pixels;
    // the sign tests come first because the cast would turn a negative width into a huge one.
    if (s.width <= 0 || s.height <= 0 || s.pixels.size() < static_cast<size_t>(s.width) * s.height) return c;
    c.view = PixelView{s.pixels.data(), s.width, s.width, s.height};
    c.clip = Intersect(surfaceClip_, RECT{0, 0, s.width, s.height});
    // Surface origin 100 and device offset 10 put logical x 5 at pixel 115.
    c.offset = POINT{origin_.x + d.x, origin_.y + d.y};
  } else {
    if (!state.bitmapObject || state.bitmapObject->stock) return c;
    // RawView leaves deferred fills unwritten, so Source and Target have to settle them before
    // pixels are read or partly covered.
    c.view = state.bitmapObject->RawView();
    c.clip = RECT{0, 0, c.view.width, c.view.height};
    c.offset = d;
  }
  return c;
}

Canvas DeviceContext::Source() {
  // What the blit will read is not known here, so the whole bitmap is settled, whatever the clip.
  if (Bitmap* b = TargetBitmap(); b && b->HasDeferred()) b->Settle(RECT{0, 0, b->width, b->height});
  return Pixels();
}

Bitmap* DeviceContext::TargetBitmap() {
  return surface_ || !state.bitmapObject || state.bitmapObject->stock ? nullptr : state.bitmapObject.get();
}

Canvas DeviceContext::Target() {
  // The clip has to be known first: only the fills under it are written, and the rest stay
  // deferred.
  Canvas c = RawTarget();
  if (Bitmap* b = TargetBitmap(); b && b->HasDeferred()) {
    // Fills deferred where the clip leaves out wait for what draws there.
    if (!c.region)
      b->Settle(c.clip);
    else
      for (const RECT& r : *c.region)
        if (RECT m = Intersect(c.clip, r); !IsEmpty(m)) b->Settle(m);
  }
  return c;
}

// Narrows the pixel bounds by the clip rectangle, then by the parts of a complex clip or window
// region. The region pointer in the result refers to vectors owned by this context, so it holds
// only until the clip or region changes or the next call refills parts_.
Canvas DeviceContext::RawTarget() {
  Canvas c = Pixels();
  // The stored clip already contains the viewport and window origins from when it was set, so only
  // the surface origin is added.
  const POINT base = surface_ ? origin_ : POINT{0, 0};
  auto moved = [&](const RECT& r) {
    return RECT{r.left + base.x, r.top + base.y, r.right + base.x, r.bottom + base.y};
  };
  if (state.clip && !c.view.Empty()) c.clip = Intersect(c.clip, moved(*state.clip));
  // The parts of the clip drawing may land in, when they are more than one
  // rectangle: what was cut out of the clip, and a window's region.
  const std::vector<RECT>* parts = nullptr;
  // An area of one rectangle needs no parts, since ClipKind has already copied its bounds into
  // state.clip.
  if (state.clipArea && state.clipArea->Kind() == COMPLEXREGION && !IsEmpty(c.clip)) {
    if (!surface_) {
      parts = &state.clipArea->Rects();
    } else {
      parts_.clear();
      for (const RECT& a : state.clipArea->Rects()) {
        const RECT r = moved(a);
        if (!hasRegion_) {
          parts_.push_back(r);
          continue;
        }
        // Both lists are complex, so each clip rectangle is cut with each window rectangle and the
        // non-empty pieces are kept.
        for (const RECT& k : region_)
          if (RECT m = Intersect(r, k); !IsEmpty(m)) parts_.push_back(m);
      }
      parts = &parts_;
    }
  } else if (surface_ && hasRegion_) {
    parts = &region_;
  }
  if (parts) {
    RECT bounds{0, 0, 0, 0};
    for (const RECT& k : *parts) {
      RECT m = Intersect(c.clip, k);
      if (IsEmpty(m)) continue;
      // Pieces spanning x 0 to 20 and 60 to 80 give bounds of 0 to 80; the gap is kept out by
      // region. If no piece survives, the clip ends up empty.
      bounds = IsEmpty(bounds) ? m
                               : RECT{std::min(bounds.left, m.left), std::min(bounds.top, m.top),
                                      std::max(bounds.right, m.right), std::max(bounds.bottom, m.bottom)};
    }
    c.clip = bounds;
    c.region = parts;
  }
  // Every drawing asks for its target: the clips it got bound what the
  // window shows anew when the context goes.
  if (surface_ && !IsEmpty(c.clip))
    drawn_ = IsEmpty(drawn_) ? c.clip
                             : RECT{std::min(drawn_.left, c.clip.left), std::min(drawn_.top, c.clip.top),
                                    std::max(drawn_.right, c.clip.right), std::max(drawn_.bottom, c.clip.bottom)};
  return c;
}

namespace {

// Puts the object in its slot and answers the handle it replaces.
template <class T>
HGDIOBJ Replace(HGDIOBJ& slot, std::shared_ptr<T>& objectSlot, HGDIOBJ handle, std::shared_ptr<T> object) {
  HGDIOBJ previous = slot;
  slot = handle;
  // The shared pointer keeps the object alive for as long as it is selected.
  objectSlot = std::move(object);
  return previous;
}

}  // namespace

HGDIOBJ DeviceContext::Select(HGDIOBJ objectHandle) {
  auto object = Lookup(objectHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  switch (object->Type()) {
    case Bitmap::kType: {
      auto bitmap = As<Bitmap>(std::move(object));
      if (!IsMemory()) return nullptr;
      // This must come before Claim and Release: claiming again would succeed, and the release
      // after it would free a bitmap that is still selected.
      if (objectHandle == state.bitmap) return objectHandle;
      // Claiming the new bitmap before releasing the old one leaves the selection untouched when
      // another context holds the new one.
      if (!bitmap->Claim(handle)) return nullptr;
      if (state.bitmapObject) state.bitmapObject->Release(handle);
      return Replace(state.bitmap, state.bitmapObject, objectHandle, std::move(bitmap));
    }
    case Brush::kType:
      return Replace(state.brush, state.brushObject, objectHandle, As<Brush>(std::move(object)));
    case Pen::kType:
      return Replace(state.pen, state.penObject, objectHandle, As<Pen>(std::move(object)));
    case Font::kType:
      return Replace(state.font, state.fontObject, objectHandle, As<Font>(std::move(object)));
    default:
      return nullptr;
  }
}

}  // namespace zelq::gdi

using namespace zelq::gdi;

namespace {

RECT Normalized(int left, int top, int right, int bottom) {
  return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

}  // namespace

HDC CreateCompatibleDC(HDC hdc) {
  // The handle is only checked, and null is accepted; no state is copied from it.
  if (hdc && !LookupDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return InsertDC(std::make_shared<DeviceContext>());
}

BOOL DeleteDC(HDC hdc) {
  auto dc = RemoveDC(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Someone may still share the context after its removal, so the bitmaps are let go here instead
  // of waiting for the destructor.
  dc->ReleaseBitmaps();
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  auto dc = LookupDC(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc->Select(object);
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = LookupDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BITMAP:
      return dc->state.bitmap;
    case OBJ_BRUSH:
      return dc->state.brush;
    case OBJ_PEN:
      return dc->state.pen;
    case OBJ_FONT:
      return dc->state.font;
    default:
      return nullptr;
  }
}

int SaveDC(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) return 0;
  // The copy shares ownership of the selected objects. The level returned is the new depth, so the
  // first save answers 1 and 0 is left to mean failure.
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  int depth = static_cast<int>(dc->saved.size());
  // At depth 3, -1 gives level 3 and -3 gives level 1, while -4 gives 0 and is refused below.
  int target = level < 0 ? depth + level + 1 : level;  // -1: the last saved
  if (target < 1 || target > depth) return FALSE;
  DcState& restored = dc->saved[target - 1];
  // The bitmap moves back only when nobody else took it meanwhile.
  if (restored.bitmapObject != dc->state.bitmapObject) {
    // Selecting another bitmap since the save released this one, so it must be claimed again. A
    // failed claim returns before anything has changed.
    if (restored.bitmapObject && !restored.bitmapObject->Claim(hdc)) return FALSE;
    if (dc->state.bitmapObject) dc->state.bitmapObject->Release(hdc);
  }
  dc->state = std::move(restored);
  // Drops the restored level and those above it: restoring level 2 of 3 leaves one. This has to
  // follow the move, because restored refers into the vector.
  dc->saved.resize(target - 1);
  return TRUE;
}

namespace {

BOOL SetOrigin(HDC hdc, POINT DcState::*which, int x, int y, LPPOINT previous, bool relative) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  POINT& p = dc->state.*which;
  // Stored before p changes, since p refers to the live origin.
  if (previous) *previous = p;
  p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}

}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return SetOrigin(hdc, &DcState::viewportOrg, x, y, previous, false);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return SetOrigin(hdc, &DcState::windowOrg, x, y, previous, false);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
  return SetOrigin(hdc, &DcState::viewportOrg, dx, dy, previous, true);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  auto dc = LookupDC(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.viewportOrg;
  return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT origin) {
  auto dc = LookupDC(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.windowOrg;
  return TRUE;
}

namespace {

// A rectangle in the context's logical units, on the device.
RECT DeviceRect(const DeviceContext& dc, int left, int top, int right, int bottom) {
  // Converting now fixes the clip on the device, so moving an origin later does not move the clip.
  const POINT d = dc.DeviceOffset();
  return Normalized(left + d.x, top + d.y, right + d.x, bottom + d.y);
}

// The clip as it is after a change of its area.
int ClipKind(DcState& s) {
  // Without an area the clip itself must be set, as it is dereferenced here.
  if (!s.clipArea) return IsEmpty(*s.clip) ? NULLREGION : SIMPLEREGION;
  // Keeps clip equal to the bounds of the area, which RawTarget relies on.
  s.clip = s.clipArea->Empty() ? RECT{0, 0, 0, 0} : s.clipArea->Bounds();
  return s.clipArea->Kind();
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = LookupDC(hdc);
  if (!dc) return 0;
  const RECT r = DeviceRect(*dc, left, top, right, bottom);
  DcState& s = dc->state;
  s.clip = s.clip ? Intersect(*s.clip, r) : r;
  // A first clip is taken as given, so an empty one with other coordinates is brought to the usual
  // zero form.
  if (IsEmpty(*s.clip)) s.clip = RECT{0, 0, 0, 0};
  if (s.clipArea) s.clipArea->Intersect(r);
  return ClipKind(s);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = LookupDC(hdc);
  if (!dc) return 0;
  const RECT r = DeviceRect(*dc, left, top, right, bottom);
  DcState& s = dc->state;
  // Without a clip the area is all the device has, however large.
  constexpr RECT kEverything{INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4};
  // The area starts from the current clip so earlier narrowing is kept. Limits at a quarter of the
  // int range leave room for adding an origin without overflow.
  if (!s.clipArea) s.clipArea.emplace(s.clip ? *s.clip : kEverything);
  s.clipArea->Subtract(r);
  return ClipKind(s);
}

int SelectClipRgn(HDC hdc, HRGN region) {
  auto dc = LookupDC(hdc);
  if (!dc || region) return 0;  // only the reset is supported
  dc->state.clip.reset();
  // Both must go: a leftover area would bring the old clip back at the next ClipKind. The
  // surface's own clip and region stay in force.
  dc->state.clipArea.reset();
  return SIMPLEREGION;
}

int GetClipBox(HDC hdc, LPRECT rect) {
  auto dc = LookupDC(hdc);
  if (!dc || !rect) return 0;
  // RawTarget answers without writing deferred fills. The box is turned back into logical units by
  // subtracting the offset.
  Canvas c = dc->RawTarget();
  if (IsEmpty(c.clip)) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  *rect =
      RECT{c.clip.left - c.offset.x, c.clip.top - c.offset.y, c.clip.right - c.offset.x, c.clip.bottom - c.offset.y};
  return c.region ? COMPLEXREGION : SIMPLEREGION;
}

int GetDeviceCaps(HDC hdc, int index) {
  auto dc = LookupDC(hdc);
  if (!dc) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    default:
      return 0;
  }
}

namespace {

template <class T>
T Swap(HDC hdc, T DcState::*field, T value, T failure) {
  auto dc = LookupDC(hdc);
  if (!dc) return failure;
  // Read before the store so the caller can put the old value back later.
  T previous = dc->state.*field;
  dc->state.*field = value;
  return previous;
}

template <class T>
T Get(HDC hdc, T DcState::*field, T failure) {
  auto dc = LookupDC(hdc);
  return dc ? dc->state.*field : failure;
}

}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  // Clearing the top byte keeps a stored colour from ever equalling CLR_INVALID, the failure
  // answer.
  return Swap(hdc, &DcState::textColor, color & 0x00FFFFFFu, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc) { return Get(hdc, &DcState::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC hdc, COLORREF color) { return Swap(hdc, &DcState::bkColor, color & 0x00FFFFFFu, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return Get(hdc, &DcState::bkColor, CLR_INVALID); }
int SetBkMode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return Swap(hdc, &DcState::bkMode, mode, 0);
}
int GetBkMode(HDC hdc) { return Get(hdc, &DcState::bkMode, 0); }
// Zero is a valid alignment, so failure is all ones.
UINT SetTextAlign(HDC hdc, UINT align) { return Swap(hdc, &DcState::textAlign, align, 0xFFFFFFFFu); }
UINT GetTextAlign(HDC hdc) { return Get(hdc, &DcState::textAlign, 0xFFFFFFFFu); }
int SetStretchBltMode(HDC hdc, int mode) { return Swap(hdc, &DcState::stretchMode, mode, 0); }

namespace zelq {

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, RECT clip) {
  // A context without a surface would count as a memory context.
  if (!surface) return nullptr;
  return gdi::InsertDC(std::make_shared<gdi::DeviceContext>(std::move(surface), origin, clip));
}

std::shared_ptr<Surface> SurfaceOfDC(HDC hdc) {
  auto dc = gdi::LookupDC(hdc);
  return dc ? dc->surface_ : nullptr;
}

RECT SurfaceDCDrawnArea(HDC hdc) {
  auto dc = gdi::LookupDC(hdc);
  // A bounding box in surface pixels of the clips handed out, so it may include pixels nothing has
  // painted.
  return dc && !dc->IsMemory() ? dc->drawn_ : RECT{0, 0, 0, 0};
}

bool SetSurfaceDCRegion(HDC hdc, const Region& area) {
  auto dc = gdi::LookupDC(hdc);
  if (!dc || dc->IsMemory()) return false;
  // One rectangle is a clip like any other and costs no more.
  dc->hasRegion_ = area.Kind() == COMPLEXREGION;
  dc->region_ = dc->hasRegion_ ? area.Rects() : std::vector<RECT>{};
  // This only ever narrows the clip; SetSurfaceDCPlacement is what replaces it.
  if (!dc->hasRegion_) dc->surfaceClip_ = gdi::Intersect(dc->surfaceClip_, area.Bounds());
  return true;
}

bool SetSurfaceDCPlacement(HDC hdc, POINT origin, RECT clip) {
  auto dc = gdi::LookupDC(hdc);
  if (!dc || dc->IsMemory()) return false;
  dc->origin_ = origin;
  // Overwrites any narrowing by a one-rectangle region, so the region has to be set after the
  // placement. A stored complex region is kept.
  dc->surfaceClip_ = clip;
  return true;
}

void Surface::Resize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  std::vector<uint32_t> next(static_cast<size_t>(w) * h, 0xFF000000u);
  // Going from 4x3 to 2x5 keeps two columns of three rows; the two new rows stay opaque black.
  int keepW = std::min(w, width), keepH = std::min(h, height);
  if (pixels.size() >= static_cast<size_t>(width) * height)
    for (int y = 0; y < keepH; ++y)
      std::copy_n(&pixels[static_cast<size_t>(y) * width], keepW, &next[static_cast<size_t>(y) * w]);
  // The old storage goes away here, so a Canvas taken before the resize must not be used after it.
  // The sizes change last because the copy needs the old width.
  pixels = std::move(next);
  width = w;
  height = h;
}

}  // namespace zelq
