// The pixels behind windows and bitmaps.
//
// A surface is a 32-bit top-down image (0xAARRGGBB per pixel). The window
// system gives each top-level window one; GDI draws into it through a device
// context that carries an origin and a clip rectangle (a child window's DC
// draws into its top-level window's surface).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win32/gdi.h"

namespace zelq {

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height, row by row from the top
  // Keeps the pixels that stay inside; new ones are opaque black.
  void Resize(int w, int h);
  uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A device context drawing into the surface with (0,0) at origin, clipped to
// clip (in surface coordinates). Released with DeleteDC/ReleaseDC.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, RECT clip);

// Writes the surface as an RGB PNG (alpha dropped, same bytes every time);
// false on failure.
bool WritePng(const Surface& surface, const std::string& path);
// Reads any PNG into the surface as opaque or translucent pixels; false on
// failure, leaving the surface as it was.
bool ReadPng(const std::string& path, Surface& out);

}  // namespace zelq
