// GDI objects and contexts behind the handles.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "win32/gdi.h"
#include "zelq/region.h"
#include "zelq/surface.h"

namespace zelq::gdi {

class FontFace;

// 32-bit pixels addressed by row; stride is negative for bottom-up memory.
struct PixelView {
  uint32_t* top = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  uint32_t* Row(int y) const { return top + y * stride; }
  bool Empty() const { return width <= 0 || height <= 0 || !top; }
};

inline uint32_t PixelFromColor(COLORREF c) {
  return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}
inline COLORREF ColorFromPixel(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// An empty intersection is {0, 0, 0, 0}.
inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return IsEmpty(r) ? RECT{0, 0, 0, 0} : r;
}
// Whether the two share a pixel.
inline bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  virtual DWORD Type() const = 0;
  bool stock = false;
};

class Bitmap final : public GdiObject {
 public:
  static constexpr DWORD kType = OBJ_BITMAP;
  // A deferred fill leaves the pixels unwritten until something reads or
  // partly draws over them (see Defer).
  Bitmap(int width, int height, int bitsPixel, bool dib, bool bottomUp, uint32_t fill, bool deferFill = false);
  // A 32-bit top-down bitmap holding the content (width * height pixels).
  Bitmap(int width, int height, std::vector<uint32_t>&& content);
  ~Bitmap() override;
  DWORD Type() const override { return kType; }
  // The pixels with every deferred fill written.
  PixelView View();
  // The pixels as they are in memory, deferred fills not written: only for
  // drawing that settles or overwrites what it touches first.
  PixelView RawView();

  // Solid fills are kept as rectangles (pixel coordinates, disjoint) and
  // written only when needed: a window's buffer is cleared whole and then
  // again under each control, and most of it is drawn over by an image
  // straight away.
  void Defer(RECT r, uint32_t pixel);
  // Writes the deferred fills inside the area.
  void Settle(RECT area);
  // Forgets the deferred fills inside the area, which the caller is about to
  // overwrite with opaque pixels.
  void Overwritten(RECT area);
  bool HasDeferred() const { return !deferred_.empty(); }
  BITMAP Describe();
  int width;
  int height;
  int bitsPixel;
  bool dib;
  bool bottomUp;
  std::vector<uint32_t> pixels;  // in memory order (bottom row first when bottomUp)

  // A bitmap is selected into one context at a time (stock ones anywhere).
  bool Claim(HDC dc) {
    HDC expected = nullptr;
    return stock || selectedInto_.compare_exchange_strong(expected, dc) || expected == dc;
  }
  void Release(HDC dc) {
    HDC expected = dc;
    selectedInto_.compare_exchange_strong(expected, nullptr);
  }
  bool Selected() const { return selectedInto_.load() != nullptr; }

 private:
  struct Deferred {
    RECT rect;
    uint32_t pixel;
  };
  // Cuts the area out of every deferred fill, writing the cut part first
  // when asked.
  void Cut(RECT area, bool write);
  std::vector<Deferred> deferred_;
  std::atomic<HDC> selectedInto_{nullptr};
};

class Brush final : public GdiObject {
 public:
  static constexpr DWORD kType = OBJ_BRUSH;
  explicit Brush(std::optional<COLORREF> color) : color(color) {}
  DWORD Type() const override { return kType; }
  std::optional<COLORREF> color;  // none: hollow
};

class Pen final : public GdiObject {
 public:
  static constexpr DWORD kType = OBJ_PEN;
  Pen(int style, int width, COLORREF color) : style(style), width(width < 1 ? 1 : width), color(color) {}
  DWORD Type() const override { return kType; }
  int style;
  int width;
  COLORREF color;
};

class Font final : public GdiObject {
 public:
  static constexpr DWORD kType = OBJ_FONT;
  explicit Font(const LOGFONTW& logical) : logical(logical) {}
  DWORD Type() const override { return kType; }
  // The rasterised face, loaded on first use; null when no font file loads.
  FontFace* Face();
  LOGFONTW logical;

 private:
  std::shared_ptr<FontFace> face_;
  std::atomic<bool> resolved_{false};
};

// Handle table of GDI objects (stock objects included).
HGDIOBJ Insert(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle);
// The object when it is a T (each kind of object is one final class).
template <class T>
std::shared_ptr<T> As(std::shared_ptr<GdiObject> object) {
  if (!object || object->Type() != T::kType) return nullptr;
  return std::static_pointer_cast<T>(std::move(object));
}
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle) {
  return As<T>(Lookup(handle));
}
// A brush handle, a system colour index + 1 included.
std::shared_ptr<Brush> LookupBrush(HBRUSH handle);
uint32_t NewBitmapFill();

// Where drawing lands: pixels, the clip in pixel coordinates (already inside
// the pixels) and the offset from logical to pixel coordinates.
struct Canvas {
  PixelView view;
  RECT clip{0, 0, 0, 0};
  POINT offset{0, 0};
  // A window's context may draw only into these parts of the clip (pixel
  // coordinates): what its update area and the windows over it leave.
  const std::vector<RECT>* region = nullptr;
  bool Usable() const { return !view.Empty() && !IsEmpty(clip); }
};

// Draws once per rectangle of the canvas's region, with the clip narrowed
// to it (once as it is without a region).
template <class F>
void ForEachClip(const Canvas& canvas, F&& draw) {
  if (!canvas.region) {
    draw(canvas);
    return;
  }
  Canvas part = canvas;
  part.region = nullptr;
  for (const RECT& r : *canvas.region) {
    part.clip = Intersect(canvas.clip, r);
    if (!IsEmpty(part.clip)) draw(part);
  }
}

struct DcState {
  HGDIOBJ bitmap = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ font = nullptr;
  std::shared_ptr<Bitmap> bitmapObject;
  std::shared_ptr<Brush> brushObject;
  std::shared_ptr<Pen> penObject;
  std::shared_ptr<Font> fontObject;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int stretchMode = COLORONCOLOR;
  POINT position{0, 0};
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  std::optional<RECT> clip;  // device coordinates
  // When rectangles were cut out of the clip: the area left, inside clip
  // (which is its bounds), in device coordinates.
  std::optional<Region> clipArea;
};

class DeviceContext {
 public:
  // A memory context.
  DeviceContext();
  // A context over a surface.
  DeviceContext(std::shared_ptr<Surface> surface, POINT origin, RECT clip);
  ~DeviceContext();

  bool IsMemory() const { return !surface_; }
  // Where drawing lands, deferred fills under the clip written.
  Canvas Target();
  // As Target without writing deferred fills: the caller settles or
  // overwrites (through TargetBitmap) what it touches.
  Canvas RawTarget();
  // The selected bitmap of a memory context, else null.
  Bitmap* TargetBitmap();
  // The pixels a blit may read, in pixel coordinates, with the offset.
  Canvas Source();
  // Logical to device (before the surface origin).
  POINT DeviceOffset() const;

  HGDIOBJ Select(HGDIOBJ handle);
  // Lets go of the bitmaps this context (and its saved states) hold.
  void ReleaseBitmaps();

 private:
  // The pixels, their bounds and the offset, without the clip or deferred fills.
  Canvas Pixels();

 public:
  DcState state;
  std::vector<DcState> saved;
  HDC handle = nullptr;
  std::shared_ptr<Surface> surface_;
  POINT origin_{0, 0};
  RECT surfaceClip_{0, 0, 0, 0};
  // Surface contexts: where drawing may have landed (see Target).
  RECT drawn_{0, 0, 0, 0};
  // Surface contexts of windows: the parts of the surface they may draw
  // into, when that is more than one rectangle.
  std::vector<RECT> region_;
  bool hasRegion_ = false;
  // The parts a target may draw into when the clip area and the window's
  // region are both more than one rectangle, for the drawing under way.
  std::vector<RECT> parts_;
};

// Handle table of contexts.
HDC InsertDC(std::shared_ptr<DeviceContext> dc);
std::shared_ptr<DeviceContext> LookupDC(HDC hdc);
std::shared_ptr<DeviceContext> RemoveDC(HDC hdc);
// The 1x1 placeholder bitmap of fresh memory contexts.
HBITMAP DefaultBitmap();

// The rectangle (pixel coordinates, either corner order, any magnitude)
// inside the canvas clip.
RECT ClipPixels(const Canvas& canvas, int64_t left, int64_t top, int64_t right, int64_t bottom);
// Logical to pixel coordinates without overflow.
inline int64_t PixelX(const Canvas& c, int64_t x) { return x + c.offset.x; }
inline int64_t PixelY(const Canvas& c, int64_t y) { return y + c.offset.y; }

// Draws a solid span set with the colour over the rectangle (pixel
// coordinates), clipped.
void FillPixels(const Canvas& canvas, RECT rect, uint32_t pixel);
// Sets count pixels from out on to the pixel.
void FillRun(uint32_t* out, size_t count, uint32_t pixel);

}  // namespace zelq::gdi
