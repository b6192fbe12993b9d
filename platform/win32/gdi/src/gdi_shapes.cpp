// Shapes: rectangles, frames, ellipses, lines and single pixels.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gdi_internal.h"
#include "win32/errors.h"

namespace zelq::gdi {

// Draws by turning logical coordinates into 64-bit surface pixels, clipping them and writing runs
// of 32-bit values. Begin finds the context and its canvas; frames, box interiors, ellipse rows
// and pen dots then go through FillLogical to ClipPixels and FillPixels, which fills once per clip
// part. FillRect and GetPixel use the raw target instead and deal with a bitmap's deferred fills
// themselves. ClipPixels orders the corners and clamps them to half the int range before
// narrowing, so distant coordinates do not wrap and the difference of two clamped values still
// fits in a LONG.
RECT ClipPixels(const Canvas& canvas, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  auto clamp = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2)); };
  RECT r{clamp(std::min(left, right)), clamp(std::min(top, bottom)), clamp(std::max(left, right)),
         clamp(std::max(top, bottom))};
  return Intersect(r, canvas.clip);
}

void FillRun(uint32_t* out, size_t count, uint32_t pixel) {
  // A short run pixel by pixel, the rest block copies of it: the store loop
  // moves four bytes at a time, a block copy many more.
  constexpr size_t kSeed = 256;
  const size_t seed = std::min(count, kSeed);
  std::fill_n(out, seed, pixel);
  // The source is the seed at the start, which never overlaps the block being written. A count of
  // 600 stores 256 pixels, then copies 256 and 88. A count of zero gives a zero seed, but the loop
  // ends before it could stall.
  for (size_t done = seed; done < count; done += seed)
    std::memcpy(out + done, out, std::min(seed, count - done) * sizeof pixel);
}

void FillPixels(const Canvas& canvas, RECT rect, uint32_t pixel) {
  ForEachClip(canvas, [&](const Canvas& part) {
    RECT r = Intersect(rect, part.clip);
    // This must precede the width below, where a negative difference would turn into a huge
    // size_t.
    if (IsEmpty(r)) return;
    const size_t width = static_cast<size_t>(r.right - r.left);
    const uint32_t* first = part.view.Row(r.top) + r.left;
    FillRun(part.view.Row(r.top) + r.left, width, pixel);
    // The first row serves as the pattern for the others. Rows are reached through Row, one by
    // one, because the rectangle may be narrower than the surface and a bottom-up view has a
    // negative stride.
    for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(part.view.Row(y) + r.left, first, width * sizeof pixel);
  });
}

}  // namespace zelq::gdi

using namespace zelq::gdi;

namespace {

struct Painting {
  // Shared ownership keeps the context alive for the whole drawing, even if its handle leaves the
  // table meanwhile.
  std::shared_ptr<DeviceContext> dc;
  Canvas canvas;
};

bool Begin(HDC hdc, Painting& p) {
  p.dc = LookupDC(hdc);
  if (!p.dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Success means only that the context exists. Callers test Usable() themselves and mostly treat
  // a canvas without it as nothing to draw, not as an error.
  p.canvas = p.dc->Target();
  return true;
}

void FillLogical(const Canvas& c, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t pixel) {
  // The test belongs before ClipPixels, which would put reversed corners in order and paint them.
  // A box from 0 to 4 inset by a pen of 3 runs from 3 to 1 and must paint nothing.
  if (right <= left || bottom <= top) return;
  FillPixels(c, ClipPixels(c, PixelX(c, left), PixelY(c, top), PixelX(c, right), PixelY(c, bottom)), pixel);
}

// A frame of width w inside the box.
void FillFrame(const Canvas& c, int64_t l, int64_t t, int64_t r, int64_t b, int w, uint32_t pixel) {
  // The four bars overlap at the corners, which does no harm because they all write the same
  // pixel.
  FillLogical(c, l, t, r, t + w, pixel);
  FillLogical(c, l, b - w, r, b, pixel);
  FillLogical(c, l, t, l + w, b, pixel);
  FillLogical(c, r - w, t, r, b, pixel);
}

// A pen's square dot centred on the logical point.
void PenDot(const Canvas& c, int64_t x, int64_t y, int width, uint32_t pixel) {
  // An odd width is centred and an even one leans to the left and top: at x = 10, width 3 covers 9
  // to 11 and width 2 covers 9 and 10.
  int64_t lo = width / 2;
  FillLogical(c, x - lo, y - lo, x - lo + width, y - lo + width, pixel);
}

// The pointer is borrowed from the context's state, so it holds only while that state keeps the
// pen. A missing pen and a PS_NULL pen both come back as null.
const Pen* VisiblePen(const DeviceContext& dc) {
  const Pen* pen = dc.state.penObject.get();
  return pen && pen->style != PS_NULL ? pen : nullptr;
}

std::optional<uint32_t> BrushPixel(const std::shared_ptr<Brush>& brush) {
  if (!brush || !brush->color) return std::nullopt;
  return PixelFromColor(*brush->color);
}

// As Begin, with the colour of a brush handle (none for a hollow brush).
bool BeginWithBrush(HDC hdc, HBRUSH handle, Painting& p, std::optional<uint32_t>& pixel) {
  if (!Begin(hdc, p)) return false;
  auto brush = LookupBrush(handle);
  // A hollow brush is found and passes with an empty pixel; only a handle that names no brush
  // fails.
  if (!brush) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  pixel = BrushPixel(brush);
  return true;
}

bool InRegion(const std::vector<RECT>& region, int64_t x, int64_t y) {
  for (const RECT& r : region)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Spans of the ellipse inscribed in [l, r) x [t, b), one per row.
template <class F>
void EllipseSpans(int64_t l, int64_t t, int64_t r, int64_t b, F span) {
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  // A box turned inside out by the pen's inset ends here, before its radii are used as divisors.
  if (rx <= 0 || ry <= 0) return;
  for (int64_t y = t; y < b; ++y) {
    // Rows and columns are sampled at pixel centres, hence the halves. In a 4 by 4 box at the
    // origin, row 0 has dy = -0.75 and half about 1.32, so x0 = 1 and x1 = 2; row 1 covers 0 to 3.
    // The span's end is exclusive.
    double dy = (y + 0.5 - cy) / ry;
    if (dy <= -1 || dy >= 1) continue;
    double half = rx * std::sqrt(1 - dy * dy);
    int64_t x0 = static_cast<int64_t>(std::ceil(cx - half - 0.5));
    int64_t x1 = static_cast<int64_t>(std::floor(cx + half - 0.5));
    if (x1 >= x0) span(y, x0, x1 + 1);
  }
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH handle) {
  if (!rect) return 0;
  auto dc = LookupDC(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto brush = LookupBrush(handle);
  if (!brush) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::optional<uint32_t> pixel = BrushPixel(brush);
  const Canvas c = dc->RawTarget();
  // A hollow brush, an unusable canvas or an empty rectangle counts as success with nothing drawn.
  // The handles were checked first, so a bad one still fails.
  if (!pixel || !c.Usable() || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  RECT r = ClipPixels(c, PixelX(c, rect->left), PixelY(c, rect->top), PixelX(c, rect->right), PixelY(c, rect->bottom));
  // In a bitmap the fill waits until something needs its pixels.
  if (Bitmap* b = dc->TargetBitmap())
    ForEachClip(c, [&](const Canvas& part) { b->Defer(Intersect(r, part.clip), *pixel); });
  else
    FillPixels(c, r, *pixel);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH handle) {
  Painting p;
  std::optional<uint32_t> pixel;
  if (!rect || !BeginWithBrush(hdc, handle, p, pixel)) return 0;
  if (!pixel || !p.canvas.Usable() || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  FillFrame(p.canvas, rect->left, rect->top, rect->right, rect->bottom, 1, *pixel);
  return 1;
}

namespace {

// A shape's box (normalised) with the context's pen and brush.
struct Shape {
  Painting p;
  int64_t l = 0, t = 0, r = 0, b = 0;
  // Borrowed from p.dc, so it must not outlive p.
  const Pen* pen = nullptr;
  std::optional<uint32_t> fill;
};

bool BeginShape(HDC hdc, int left, int top, int right, int bottom, Shape& s) {
  if (!Begin(hdc, s.p)) return false;
  // The box is held in 64 bits so that insets by the pen width cannot overflow near the int
  // limits.
  s.l = std::min(left, right), s.r = std::max(left, right), s.t = std::min(top, bottom), s.b = std::max(top, bottom);
  s.pen = VisiblePen(*s.p.dc);
  s.fill = BrushPixel(s.p.dc->state.brushObject);
  return true;
}

}  // namespace

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Shape s;
  if (!BeginShape(hdc, left, top, right, bottom, s)) return FALSE;
  if (!s.p.canvas.Usable()) return TRUE;
  if (!s.pen) {
    // Without a pen the shape is one pixel smaller, as its outline would be.
    if (s.fill) FillLogical(s.p.canvas, s.l, s.t, s.r - 1, s.b - 1, *s.fill);
    return TRUE;
  }
  int w = s.pen->width;
  // The interior stops where the frame starts: a box from 0 to 10 with a pen of 2 is filled from 2
  // to 8. With a pen too wide for the box the interior reverses and FillLogical drops it.
  if (s.fill) FillLogical(s.p.canvas, s.l + w, s.t + w, s.r - w, s.b - w, *s.fill);
  FillFrame(s.p.canvas, s.l, s.t, s.r, s.b, w, PixelFromColor(s.pen->color));
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  Shape s;
  if (!BeginShape(hdc, left, top, right, bottom, s)) return FALSE;
  if (!s.p.canvas.Usable()) return TRUE;
  const Canvas& c = s.p.canvas;
  int64_t l = s.l, t = s.t, r = s.r, b = s.b;
  if (s.pen) {
    uint32_t ink = PixelFromColor(s.pen->color);
    EllipseSpans(l, t, r, b, [&](int64_t y, int64_t x0, int64_t x1) { FillLogical(c, x0, y, x1, y + 1, ink); });
    l += s.pen->width, t += s.pen->width, r -= s.pen->width, b -= s.pen->width;
  } else {
    // Drops the last column and row, as Rectangle does without a pen.
    --r, --b;
  }
  if (s.fill)
    EllipseSpans(l, t, r, b, [&](int64_t y, int64_t x0, int64_t x1) { FillLogical(c, x0, y, x1, y + 1, *s.fill); });
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  // The old position must be read before the next line replaces it. It is in logical units, and
  // LineTo starts from it.
  if (previous) *previous = dc->state.position;
  dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  Painting p;
  if (!Begin(hdc, p)) return FALSE;
  POINT from = p.dc->state.position;
  // The position moves even when no pen is visible or the canvas is unusable, so a chain of lines
  // stays connected.
  p.dc->state.position = POINT{x, y};
  const Pen* pen = VisiblePen(*p.dc);
  if (!pen || !p.canvas.Usable()) return TRUE;
  uint32_t ink = PixelFromColor(pen->color);
  bool broken = pen->style == PS_DASH || pen->style == PS_DOT;
  // Steps along the longer axis, the end point left out, the other axis
  // rounded. Only the steps near the clip area are walked, so a far-away end
  // costs nothing.
  int64_t dx = int64_t{x} - from.x, dy = int64_t{y} - from.y;
  int64_t n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0) return TRUE;
  bool xMajor = std::abs(dx) >= std::abs(dy);
  int64_t major0 = xMajor ? from.x : from.y;
  int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  int64_t minorDelta = xMajor ? dy : dx;
  const RECT& clip = p.canvas.clip;
  // The clip edges are brought into logical units by taking off the canvas offset, then widened by
  // the pen width, since a dot centred just outside may reach in.
  int64_t lo = (xMajor ? clip.left - p.canvas.offset.x : clip.top - p.canvas.offset.y) - pen->width;
  int64_t hi = (xMajor ? clip.right - p.canvas.offset.x : clip.bottom - p.canvas.offset.y) + pen->width;
  // Turns the coordinate range [lo, hi) into step numbers. Going backwards from 100 with lo = 10
  // and hi = 50, first is 51 (coordinate 49) and last is 91, so the final step is 90 (coordinate
  // 10).
  int64_t first = majorStep > 0 ? lo - major0 : major0 - hi + 1;
  int64_t last = majorStep > 0 ? hi - major0 : major0 - lo + 1;  // exclusive
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, n);
  for (int64_t i = first; i < last; ++i) {
    // Parity counts from the line's start, not from the first visible step, so the pattern stays
    // put when the clip changes.
    if (broken && i % 2) continue;
    // Computes floor(i * minorDelta / n + 1/2) in integers. Both factors can approach 2^32, so the
    // doubled product needs more than 64 bits.
    __int128 num = static_cast<__int128>(2) * i * minorDelta + n;
    __int128 q = num / (2 * n);
    // Division truncates towards zero, so a negative remainder needs one less. From (0, 0) to (4,
    // -2), step 2 gives -4 / 8, which truncates to 0 and is corrected to -1.
    if (num % (2 * n) < 0) --q;  // floor
    int64_t major = major0 + i * majorStep;
    int64_t minor = (xMajor ? from.y : from.x) + static_cast<int64_t>(q);
    PenDot(p.canvas, xMajor ? major : minor, xMajor ? minor : major, pen->width, ink);
  }
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Painting p;
  if (!Begin(hdc, p)) return CLR_INVALID;
  int64_t px = PixelX(p.canvas, x), py = PixelY(p.canvas, y);
  const RECT& c = p.canvas.clip;
  if (!p.canvas.Usable() || px < c.left || px >= c.right || py < c.top || py >= c.bottom) return CLR_INVALID;
  // The clip rectangle only bounds the region, so a point inside it may still lie between the
  // region's rectangles.
  if (p.canvas.region && !InRegion(*p.canvas.region, px, py)) return CLR_INVALID;
  p.canvas.view.Row(static_cast<int>(py))[px] = PixelFromColor(color);
  return color & 0x00FFFFFFu;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = LookupDC(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  const Canvas canvas = dc->RawTarget();
  int64_t px = PixelX(canvas, x), py = PixelY(canvas, y);
  const RECT& c = canvas.clip;
  if (!canvas.Usable() || px < c.left || px >= c.right || py < c.top || py >= c.bottom) return CLR_INVALID;
  if (canvas.region && !InRegion(*canvas.region, px, py)) return CLR_INVALID;
  // Only this pixel of a deferred fill is written.
  const auto ix = static_cast<LONG>(px), iy = static_cast<LONG>(py);
  // This has to come before the read, or memory would still show what it held before the fill.
  // Other pixels of the fill stay deferred.
  if (Bitmap* b = dc->TargetBitmap()) b->Settle(RECT{ix, iy, ix + 1, iy + 1});
  return ColorFromPixel(canvas.view.Row(iy)[ix]);
}
