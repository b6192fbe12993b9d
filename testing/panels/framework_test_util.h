// Pieces shared by the framework's tests: a device context over pixels the
// test can read, and the skin registered as the program's bitmaps.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "SkinResources.h"
#include "mfc/gdi.h"
#include "skin/skin_table.h"
#include "zelq/surface.h"

namespace fwtest {

// A context drawing into a surface of the given size.
class SurfaceDC {
 public:
  SurfaceDC(int width, int height, uint32_t fill = 0xFF000000u) : surface_(std::make_shared<zelq::Surface>()) {
    surface_->Resize(width, height);
    Fill(fill);
    dc_.Attach(zelq::CreateSurfaceDC(surface_, {0, 0}, {0, 0, width, height}));
  }
  CDC& dc() { return dc_; }
  zelq::Surface& surface() { return *surface_; }
  uint32_t Pixel(int x, int y) const { return surface_->pixels[static_cast<size_t>(y) * surface_->width + x]; }
  void Fill(uint32_t pixel) { std::fill(surface_->pixels.begin(), surface_->pixels.end(), pixel); }
  // Number of pixels equal to the value.
  size_t Count(uint32_t pixel) const {
    return static_cast<size_t>(std::count(surface_->pixels.begin(), surface_->pixels.end(), pixel));
  }

 private:
  std::shared_ptr<zelq::Surface> surface_;
  CDC dc_;
};

// The skin of both programs as the program's bitmap resources, once.
inline void RegisterSkinOnce() {
  static bool done = [] {
    RegisterSkinBitmaps(zelq::kSkinConsole | zelq::kSkinTimecode);
    return true;
  }();
  (void)done;
}

// 0x00RRGGBB of a channel triple.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

}  // namespace fwtest
