// Icons and cursors: shared objects loaded from the resources or drawn for
// the system's own ids.
#include <cmath>
#include <map>
#include <mutex>

#include "user_internal.h"
#include "user_objects.h"
#include "win32/errors.h"
#include "zelq/gdi.h"
#include "zelq/resources.h"

namespace zelq::user {
namespace {

// Turns icon and cursor ids into handles and draws the icons behind them. Load looks in the cache
// first; on a miss it builds an Icon, drawn by SystemIcon when there is no instance or copied from
// the module's image otherwise, and enters it in both the handle table and the cache. DrawIconAt
// later finds the Icon by its handle, makes a bitmap of its pixels once and blends that onto the
// target. Entries are not removed, so the same request keeps giving the same handle.
struct Icon {
  Surface pixels;            // premultiplied
  HBITMAP bitmap = nullptr;  // made on first draw, lives with the icon
};

ObjectTable<Icon, HICON>& icons() {
  static auto* t = new ObjectTable<Icon, HICON>(0x50010);
  return *t;
}

struct Cache {
  std::mutex lock;
  std::map<std::pair<HINSTANCE, UINT>, HICON> loaded;
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

// Scales each colour by alpha with rounding, as AlphaBlend expects for AC_SRC_ALPHA. Alpha 0x80
// with a channel of 0xFF gives (255 * 128 + 127) / 255 = 128; alpha 255 leaves the colour as it
// was.
uint32_t Premultiply(uint32_t argb) {
  uint32_t a = argb >> 24;
  auto ch = [&](int shift) { return ((((argb >> shift) & 0xFF) * a + 127) / 255) << shift; };
  return (a << 24) | ch(16) | ch(8) | ch(0);
}

// The system's icons: a sign on a shape, 32 x 32.
Surface SystemIcon(UINT id) {
  Surface s;
  s.width = s.height = 32;
  s.pixels.assign(32 * 32, 0);
  uint32_t fill;
  const char16_t* sign;
  bool triangle = false;
  switch (id) {
    case 32513:
      fill = 0xFFD02020;
      sign = u"X";
      break;
    case 32514:
      fill = 0xFF2050C0;
      sign = u"?";
      break;
    case 32515:
      fill = 0xFFF0C020;
      sign = u"!";
      triangle = true;
      break;
    case 32516:
      fill = 0xFF2050C0;
      sign = u"i";
      break;
    default:
      fill = 0xFF3070B0;
      sign = u"";
      break;
  }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Shapes are tested at pixel centres. The triangle has its tip at y = 3 and widens by 0.55
      // to each side per row, so at the bottom row, py = 28.5, it reaches about 14 pixels either
      // way from the middle.
      double px = x + 0.5, py = y + 0.5;
      bool inside;
      if (triangle)
        inside = py >= 3 && py <= 29 && std::abs(px - 16) <= (py - 3) * 0.55;
      else if (!*sign)
        inside = x >= 3 && x < 29 && y >= 5 && y < 27;
      else
        inside = (px - 16) * (px - 16) + (py - 16) * (py - 16) <= 14.5 * 14.5;
      if (inside) s.at(x, y) = fill;
    }
  if (*sign) {
    // The DC draws on a shared surface, so the sign goes onto a copy that is taken back into s
    // once the DC is gone.
    auto shared = std::make_shared<Surface>(s);
    HDC dc = CreateSurfaceDC(shared, {0, 0}, {0, 0, 32, 32});
    HFONT font = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, triangle ? RGB(0, 0, 0) : RGB(255, 255, 255));
    // The box for the triangle starts lower, which centres its sign at y = 19 instead of 16.5,
    // where the shape is wider.
    RECT r{0, triangle ? 6 : 1, 32, 32};
    DrawTextW(dc, sign, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    s = *shared;
  }
  for (auto& p : s.pixels) p = Premultiply(p);
  return s;
}

HICON Load(HINSTANCE instance, UINT id, bool cursor) {
  if (!id) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  Cache& c = cache();
  // Held until the new handle is in the cache, so two threads asking for the same icon cannot make
  // two. Failed loads are not remembered.
  std::lock_guard<std::mutex> g(c.lock);
  // Icons and cursors can share an id, so cursors are moved up: icon 32512 keeps 32512 and cursor
  // 32512 becomes 98048.
  auto key = std::make_pair(instance, id + (cursor ? 0x10000u : 0u));
  if (auto it = c.loaded.find(key); it != c.loaded.end()) return it->second;
  auto icon = std::make_shared<Icon>();
  if (cursor) {
    // Cursors are the display's own: the handle only names the shape.
  } else if (!instance) {
    if (id < 32512 || id > 32516) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    icon->pixels = SystemIcon(id);
  } else {
    const Image* image = FindIcon(instance, id);
    // The pixel count must match the size exactly, since later drawing relies on width and height
    // alone.
    if (!image || image->pixels.size() != static_cast<size_t>(image->width) * image->height || image->width <= 0) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    icon->pixels.width = image->width;
    icon->pixels.height = image->height;
    icon->pixels.pixels = image->pixels;
    for (auto& p : icon->pixels.pixels) p = Premultiply(p);
  }
  HICON h = icons().Insert(icon);
  c.loaded[key] = h;
  return h;
}

}  // namespace

const Surface* IconPixels(HICON icon) {
  auto i = icons().Find(icon);
  return i ? &i->pixels : nullptr;
}

}  // namespace zelq::user

using namespace zelq::user;

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return Load(instance, zelq::ResourceId(name), false); }
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return Load(instance, zelq::ResourceId(name), false); }
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { return Load(instance, zelq::ResourceId(name), true); }
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) { return Load(instance, zelq::ResourceId(name), true); }

BOOL DestroyIcon(HICON icon) {
  // Every icon here is a shared one that lives with the process.
  return icons().Find(icon) ? TRUE : FALSE;
}

namespace zelq::user {

// An icon at its own size (size 0) or scaled.
BOOL DrawIconAt(HDC dc, int x, int y, HICON handle, int size) {
  auto icon = icons().Find(handle);
  if (!icon || !dc) return FALSE;
  // A cursor's handle has no pixels: drawing it succeeds and leaves the target untouched.
  if (icon->pixels.width == 0) return TRUE;
  if (!icon->bitmap) icon->bitmap = zelq::CreateBitmapFromSurface(icon->pixels);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, icon->bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // A given size sets both sides, so an icon that is not square is stretched into one.
  int cx = size ? size : icon->pixels.width, cy = size ? size : icon->pixels.height;
  BOOL ok = AlphaBlend(dc, x, y, cx, cy, mem, 0, 0, icon->pixels.width, icon->pixels.height, blend);
  // The icon's bitmap outlives this DC and has to be selected out, as GDI lets a bitmap be in one
  // DC at a time.
  SelectObject(mem, old);
  DeleteDC(mem);
  return ok;
}

void DrawIconScaled(HDC dc, int x, int y, HICON icon, int size) { DrawIconAt(dc, x, y, icon, size); }

}  // namespace zelq::user

BOOL DrawIcon(HDC dc, int x, int y, HICON handle) { return DrawIconAt(dc, x, y, handle, 0); }
