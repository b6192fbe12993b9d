// Drawing targets with known pixels for the GDI tests.
#pragma once
#include <cstdint>
#include <vector>

#include "windows.h"

namespace gditest {

// A memory context with a top-down 32-bit DIB section selected, filled with
// one pixel value; the pixels are reachable through bits.
class Canvas {
 public:
  Canvas(int width, int height, uint32_t fill = 0xFF000000u, bool bottomUp = false) : width(width), height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = bottomUp ? height : -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    previous = SelectObject(dc, bitmap);
    bottomUp_ = bottomUp;
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Fill(uint32_t pixel) { std::fill(bits, bits + width * height, pixel); }
  // Pixel at (x, y) counted from the top, whatever the row order in memory.
  uint32_t& At(int x, int y) { return bits[(bottomUp_ ? height - 1 - y : y) * width + x]; }
  int Count(uint32_t pixel) {
    int n = 0;
    for (int i = 0; i < width * height; ++i) n += bits[i] == pixel;
    return n;
  }

  int width, height;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint32_t* bits = nullptr;

 private:
  bool bottomUp_ = false;
};

}  // namespace gditest
