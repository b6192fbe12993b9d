// GDI handle tables, stock objects, brushes, pens and object queries.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "gdi_internal.h"
#include "win32/errors.h"
#include "zelq/gdi.h"

namespace zelq::gdi {
namespace {

// Handle values start above the system colour indices that may stand for
// brushes, and are never reused, so a stale handle cannot name a new object.
constexpr uintptr_t kFirstHandle = 0x10000;

struct Tables {
  std::mutex lock;
  uintptr_t next = kFirstHandle;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  std::unordered_map<uintptr_t, std::shared_ptr<DeviceContext>> contexts;
  int stockCount = 0;
};

Tables& tables() {
  static Tables* t = new Tables;  // outlives static destructors of other objects
  return *t;
}

std::atomic<uint32_t> newBitmapFill{0xFF000000u};

// Pixels of large bitmaps lately deleted, for the next bitmaps: a window's
// back buffer comes and goes with every paint, and a program loads its images
// one after another, and fresh memory costs the allocator a mapping and the
// kernel a page fault per page each time. A kept buffer serves any bitmap
// that fits it without wasting more than half of it.
class PixelStore {
 public:
  static constexpr size_t kSmallest = 1 << 14;  // pixels; smaller ones come cheap
  static constexpr size_t kKept = 4;

  // Fresh pixels are zero; kept ones hold what they last showed.
  std::vector<uint32_t> Take(size_t count, bool& fresh) {
    fresh = false;
    if (count >= kSmallest) {
      std::lock_guard<std::mutex> g(lock_);
      auto best = kept_.end();
      for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->capacity() >= count && it->capacity() / 2 <= count &&
            (best == kept_.end() || it->capacity() < best->capacity()))
          best = it;
      if (best != kept_.end()) {
        std::vector<uint32_t> pixels = std::move(*best);
        kept_.erase(best);
        pixels.resize(count);
        return pixels;
      }
    }
    fresh = true;
    return std::vector<uint32_t>(count);
  }
  void Give(std::vector<uint32_t>&& pixels) {
    if (pixels.capacity() < kSmallest) return;
    std::lock_guard<std::mutex> g(lock_);
    if (kept_.size() == kKept) kept_.erase(kept_.begin());
    kept_.push_back(std::move(pixels));
  }

 private:
  std::mutex lock_;
  std::vector<std::vector<uint32_t>> kept_;
};

PixelStore& pixelStore() {
  static PixelStore* s = new PixelStore;  // outlives bitmaps in static objects
  return *s;
}

constexpr int kSysColorCount = 31;
// The classic grey scheme.
constexpr COLORREF kSysColors[kSysColorCount] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 0, 255),     RGB(16, 132, 208),  RGB(181, 181, 181), RGB(0, 0, 128),
    RGB(192, 192, 192)};

HGDIOBJ InsertStock(std::shared_ptr<GdiObject> object) {
  object->stock = true;
  HGDIOBJ h = Insert(std::move(object));
  std::lock_guard<std::mutex> g(tables().lock);
  ++tables().stockCount;
  return h;
}

LOGFONTW StockFont(LONG height, LONG weight) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  const char16_t face[] = u"MS Shell Dlg";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  return lf;
}

struct Stock {
  HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
  HBRUSH sysBrushes[kSysColorCount] = {};
  HBITMAP defaultBitmap = nullptr;
  Stock() {
    const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                              RGB(0, 0, 0)};
    for (int i = WHITE_BRUSH; i <= BLACK_BRUSH; ++i) objects[i] = InsertStock(std::make_shared<Brush>(greys[i]));
    objects[NULL_BRUSH] = InsertStock(std::make_shared<Brush>(std::nullopt));
    objects[WHITE_PEN] = InsertStock(std::make_shared<Pen>(PS_SOLID, 1, RGB(255, 255, 255)));
    objects[BLACK_PEN] = InsertStock(std::make_shared<Pen>(PS_SOLID, 1, RGB(0, 0, 0)));
    objects[NULL_PEN] = InsertStock(std::make_shared<Pen>(PS_NULL, 1, RGB(0, 0, 0)));
    // The system font is a bold face with a 16-pixel cell; the GUI font is
    // the dialogs' 8 points.
    objects[SYSTEM_FONT] = InsertStock(std::make_shared<Font>(StockFont(16, FW_BOLD)));
    objects[ANSI_VAR_FONT] = InsertStock(std::make_shared<Font>(StockFont(-11, FW_NORMAL)));
    objects[DEFAULT_GUI_FONT] = InsertStock(std::make_shared<Font>(StockFont(-11, FW_NORMAL)));
    for (int i = 0; i < kSysColorCount; ++i) sysBrushes[i] = InsertStock(std::make_shared<Brush>(kSysColors[i]));
    defaultBitmap = InsertStock(std::make_shared<Bitmap>(1, 1, 1, false, false, 0xFFFFFFFFu));
  }
};

Stock& stock() {
  static Stock* s = new Stock;
  return *s;
}

}  // namespace

Bitmap::Bitmap(int width, int height, int bitsPixel, bool dib, bool bottomUp, uint32_t fill, bool deferFill)
    : width(width), height(height), bitsPixel(bitsPixel), dib(dib), bottomUp(bottomUp) {
  bool fresh = false;
  pixels = pixelStore().Take(static_cast<size_t>(width) * height, fresh);
  if (deferFill && !pixels.empty())
    Defer(RECT{0, 0, width, height}, fill);
  else if (!fresh || fill != 0)
    FillRun(pixels.data(), pixels.size(), fill);
}

Bitmap::Bitmap(int width, int height, std::vector<uint32_t>&& content)
    : width(width), height(height), bitsPixel(32), dib(false), bottomUp(false), pixels(std::move(content)) {}

Bitmap::~Bitmap() { pixelStore().Give(std::move(pixels)); }

void Bitmap::Cut(RECT area, bool write) {
  // More pieces than this and the cutting costs more than the filling saves.
  constexpr size_t kMostPieces = 64;
  auto meets = [&](const Deferred& d) { return Overlap(d.rect, area); };
  auto first = std::find_if(deferred_.begin(), deferred_.end(), meets);
  if (first == deferred_.end()) return;
  const PixelView v = RawView();
  std::vector<Deferred> kept(deferred_.begin(), first);
  kept.reserve(deferred_.size() + 3);
  for (auto it = first; it != deferred_.end(); ++it) {
    const Deferred& d = *it;
    if (!meets(d)) {
      kept.push_back(d);
      continue;
    }
    const RECT in = Intersect(d.rect, area);
    if (write) FillPixels(Canvas{v, in, {0, 0}}, in, d.pixel);
    const RECT& r = d.rect;
    // What is left, in four pieces around the cut: whole rows above and
    // below it and its sides, or whole columns beside it and what is above
    // and below it, whichever keeps the largest piece whole. Controls are
    // drawn in rows and columns, and the untouched rest of a row or column
    // stays one piece for the next cut.
    const int64_t across = r.right - r.left, down = r.bottom - r.top;
    const int64_t rowsKept = std::max(in.top - r.top, r.bottom - in.bottom) * across;
    const int64_t columnsKept = std::max(in.left - r.left, r.right - in.right) * down;
    if (rowsKept >= columnsKept) {
      if (r.top < in.top) kept.push_back({RECT{r.left, r.top, r.right, in.top}, d.pixel});
      if (in.bottom < r.bottom) kept.push_back({RECT{r.left, in.bottom, r.right, r.bottom}, d.pixel});
      if (r.left < in.left) kept.push_back({RECT{r.left, in.top, in.left, in.bottom}, d.pixel});
      if (in.right < r.right) kept.push_back({RECT{in.right, in.top, r.right, in.bottom}, d.pixel});
    } else {
      if (r.left < in.left) kept.push_back({RECT{r.left, r.top, in.left, r.bottom}, d.pixel});
      if (in.right < r.right) kept.push_back({RECT{in.right, r.top, r.right, r.bottom}, d.pixel});
      if (r.top < in.top) kept.push_back({RECT{in.left, r.top, in.right, in.top}, d.pixel});
      if (in.bottom < r.bottom) kept.push_back({RECT{in.left, in.bottom, in.right, r.bottom}, d.pixel});
    }
  }
  deferred_ = std::move(kept);
  if (deferred_.size() > kMostPieces) Settle(RECT{0, 0, width, height});
}

void Bitmap::Defer(RECT r, uint32_t pixel) {
  r = Intersect(r, RECT{0, 0, width, height});
  if (IsEmpty(r) || pixels.empty()) return;
  // A section's caller reads its memory directly.
  if (dib) {
    FillPixels(Canvas{RawView(), r, {0, 0}}, r, pixel);
    return;
  }
  // Waiting for this very fill already: a control's fresh surface is cleared
  // with the colour its window's buffer started with, mostly where nothing
  // has been drawn yet.
  for (const Deferred& d : deferred_)
    if (d.pixel == pixel && d.rect.left <= r.left && d.rect.top <= r.top && d.rect.right >= r.right &&
        d.rect.bottom >= r.bottom)
      return;
  Cut(r, false);
  deferred_.push_back({r, pixel});
}

void Bitmap::Settle(RECT area) {
  if (deferred_.empty()) return;
  if (area.left <= 0 && area.top <= 0 && area.right >= width && area.bottom >= height) {
    const PixelView v = RawView();
    for (const Deferred& d : deferred_) FillPixels(Canvas{v, d.rect, {0, 0}}, d.rect, d.pixel);
    deferred_.clear();
    return;
  }
  Cut(area, true);
}

void Bitmap::Overwritten(RECT area) {
  if (!deferred_.empty()) Cut(area, false);
}

PixelView Bitmap::View() {
  Settle(RECT{0, 0, width, height});
  return RawView();
}

PixelView Bitmap::RawView() {
  PixelView v;
  v.width = width;
  v.height = height;
  if (pixels.empty()) return v;
  if (bottomUp) {
    v.top = pixels.data() + static_cast<size_t>(height - 1) * width;
    v.stride = -static_cast<ptrdiff_t>(width);
  } else {
    v.top = pixels.data();
    v.stride = width;
  }
  return v;
}

BITMAP Bitmap::Describe() {
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = width;
  bm.bmHeight = height;
  bm.bmWidthBytes = bitsPixel == 1 ? ((width + 15) / 16) * 2 : width * 4;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(bitsPixel);
  bm.bmBits = dib ? pixels.data() : nullptr;
  return bm;
}

HGDIOBJ Insert(std::shared_ptr<GdiObject> object) {
  Tables& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t value = t.next;
  t.next += 8;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle) {
  Tables& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<Brush> LookupBrush(HBRUSH handle) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if (v >= 1 && v <= static_cast<uintptr_t>(kSysColorCount)) return LookupAs<Brush>(stock().sysBrushes[v - 1]);
  return LookupAs<Brush>(handle);
}

HDC InsertDC(std::shared_ptr<DeviceContext> dc) {
  Tables& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t value = t.next;
  t.next += 8;
  dc->handle = reinterpret_cast<HDC>(value);
  t.contexts.emplace(value, std::move(dc));
  return reinterpret_cast<HDC>(value);
}

namespace {

// Bumped whenever a context leaves the table: a context found before is
// trusted only while nothing left since.
std::atomic<uint64_t> contextsRemoved{0};

// The contexts this thread looked up last: a drawing looks up the same one
// or two contexts for every call, and the table's lock and hash cost more
// than many a small drawing.
struct RecentContexts {
  struct Entry {
    uintptr_t key = 0;
    uint64_t removed = 0;
    std::shared_ptr<DeviceContext> dc;
  };
  Entry entries[2];
  int next = 0;
};
thread_local RecentContexts recentContexts;

}  // namespace

std::shared_ptr<DeviceContext> LookupDC(HDC hdc) {
  const auto key = reinterpret_cast<uintptr_t>(hdc);
  RecentContexts& recent = recentContexts;
  const uint64_t removed = contextsRemoved.load(std::memory_order_acquire);
  for (const auto& e : recent.entries)
    if (e.key == key && e.removed == removed && e.dc) return e.dc;
  Tables& t = tables();
  std::shared_ptr<DeviceContext> dc;
  uint64_t seen = 0;
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.contexts.find(key);
    if (it == t.contexts.end()) return nullptr;
    dc = it->second;
    seen = contextsRemoved.load(std::memory_order_relaxed);
  }
  RecentContexts::Entry& slot = recent.entries[recent.next];
  recent.next ^= 1;
  slot = {key, seen, dc};
  return dc;
}

std::shared_ptr<DeviceContext> RemoveDC(HDC hdc) {
  Tables& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.contexts.find(reinterpret_cast<uintptr_t>(hdc));
  if (it == t.contexts.end()) return nullptr;
  auto dc = std::move(it->second);
  t.contexts.erase(it);
  contextsRemoved.fetch_add(1, std::memory_order_release);
  // A context deleted on this thread lets go of its surface now, so that a
  // window's resize may reuse the memory.
  for (auto& e : recentContexts.entries)
    if (e.key == reinterpret_cast<uintptr_t>(hdc)) e = {};
  return dc;
}

HBITMAP DefaultBitmap() { return stock().defaultBitmap; }

uint32_t NewBitmapFill() { return newBitmapFill.load(std::memory_order_relaxed); }

}  // namespace zelq::gdi

using namespace zelq::gdi;

DWORD GetSysColor(int index) { return index >= 0 && index < kSysColorCount ? kSysColors[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
  return index >= 0 && index < kSysColorCount ? stock().sysBrushes[index] : nullptr;
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
  return stock().objects[index];
}

HBRUSH CreateSolidBrush(COLORREF color) { return Insert(std::make_shared<Brush>(color & 0x00FFFFFFu)); }

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL && style != PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Insert(std::make_shared<Pen>(style, width, color & 0x00FFFFFFu));
}

BOOL DeleteObject(HGDIOBJ handle) {
  std::shared_ptr<GdiObject> doomed;  // destroyed outside the lock
  Tables& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second->stock) return TRUE;
  if (it->second->Type() == Bitmap::kType && static_cast<Bitmap&>(*it->second).Selected()) return FALSE;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle) {
  if (auto object = Lookup(handle)) return object->Type();
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

DWORD GetObjectType(HDC hdc) {
  if (auto dc = LookupDC(hdc)) return dc->IsMemory() ? OBJ_MEMDC : OBJ_DC;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

namespace {

template <class Out>
int CopyOut(const Out& value, int size, LPVOID buffer) {
  if (!buffer) return sizeof(Out);
  if (size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = std::min<int>(size, sizeof(Out));
  std::memcpy(buffer, &value, n);
  return n;
}

LOGFONTA NarrowLogFont(const LOGFONTW& w) {
  LOGFONTA a{};
  std::memcpy(&a, &w, offsetof(LOGFONTA, lfFaceName));
  for (int i = 0; i < LF_FACESIZE; ++i) {
    char16_t c = w.lfFaceName[i];
    a.lfFaceName[i] = static_cast<CHAR>(c < 0x100 ? c : '?');
    if (!c) break;
  }
  a.lfFaceName[LF_FACESIZE - 1] = 0;
  return a;
}

int GetObjectAny(HGDIOBJ handle, int size, LPVOID buffer, bool wide) {
  auto object = Lookup(handle);
  if (auto bitmap = As<Bitmap>(object)) return CopyOut(bitmap->Describe(), size, buffer);
  if (auto font = As<Font>(object)) {
    if (wide) return CopyOut(font->logical, size, buffer);
    return CopyOut(NarrowLogFont(font->logical), size, buffer);
  }
  SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  return 0;
}

}  // namespace

int GetObjectA(HGDIOBJ handle, int size, LPVOID buffer) { return GetObjectAny(handle, size, buffer, false); }
int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) { return GetObjectAny(handle, size, buffer, true); }

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t half = (c < 0 ? -static_cast<int64_t>(c) : c) / 2;
  bool negative = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p;
  int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
  int64_t q = (ap + half) / ac;
  if (q > INT32_MAX) return -1;
  return static_cast<int>(negative ? -q : q);
}

namespace zelq {

void SetNewBitmapFill(uint32_t pixel) { gdi::newBitmapFill.store(pixel, std::memory_order_relaxed); }

HBITMAP CreateBitmapFromSurface(const Surface& surface) {
  Surface copy;
  copy.width = surface.width;
  copy.height = surface.height;
  if (surface.pixels.size() == static_cast<size_t>(surface.width) * surface.height) copy.pixels = surface.pixels;
  return CreateBitmapFromSurface(std::move(copy));
}

HBITMAP CreateBitmapFromSurface(Surface&& surface) {
  if (surface.width <= 0 || surface.height <= 0 ||
      surface.pixels.size() != static_cast<size_t>(surface.width) * surface.height)
    return nullptr;
  // The bitmap keeps the pixels it is given: each fresh copy of an image
  // costs the kernel a page fault per page.
  return gdi::Insert(std::make_shared<gdi::Bitmap>(surface.width, surface.height, std::move(surface.pixels)));
}

bool CopyBitmapToSurface(HBITMAP handle, Surface& out) {
  auto bitmap = gdi::LookupAs<gdi::Bitmap>(handle);
  if (!bitmap) return false;
  gdi::PixelView v = bitmap->View();
  out.width = v.width;
  out.height = v.height;
  out.pixels.resize(static_cast<size_t>(v.width) * v.height);
  for (int y = 0; y < v.height; ++y)
    std::memcpy(&out.pixels[static_cast<size_t>(y) * v.width], v.Row(y), sizeof(uint32_t) * v.width);
  return true;
}

int GdiObjectCount() {
  gdi::Tables& t = gdi::tables();
  gdi::stock();
  std::lock_guard<std::mutex> g(t.lock);
  return static_cast<int>(t.objects.size() + t.contexts.size()) - t.stockCount;
}

}  // namespace zelq
