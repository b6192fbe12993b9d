/*
 * Draws a skin bitmap, either copied as it is or blended through a mask bitmap. The blending
 * routine is looked up at construction, while the pixels wait until the first draw needs them.
 * Loading copies the resource into a 32-bit surface whose bytes can be reached directly, folds the
 * mask into its alpha, and leaves the surface selected in a context that later draws read from.
 */
#include "AlphaBitmap.h"

#include "InstallationFault.h"
#include "mfc/app.h"
#include "mfc/gdi.h"

namespace {

// A memory context over the target with one bitmap selected for as long as
// it lives.
class SelectedBitmap {
 public:
  // Keeps the context's former bitmap, because the destructor must select it back before the
  // context goes and the caller deletes or reselects its own.
  SelectedBitmap(CDC& target, HBITMAP bitmap) {
    dc_.CreateCompatibleDC(&target);
    previous_ = dc_.SelectObject(bitmap);
  }
  ~SelectedBitmap() { dc_.SelectObject(previous_); }
  CDC& dc() { return dc_; }

 private:
  CDC dc_;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace

// The key packs both ids, mask in the high half: bitmap 5 with mask 2 gives 0x00020005.
AlphaBitmap::AlphaBitmap(uint16_t bitmapId, uint16_t maskId)
    : bitmapId_(bitmapId), maskId_(maskId), key_((static_cast<uint32_t>(maskId) << 16) | bitmapId) {
  library_ = LoadLibraryA("msimg32.dll");
  if (!library_) EndForBrokenInstallation("the blending library for skin bitmap", bitmapId);
  blendRoutine_ = reinterpret_cast<AlphaBlendRoutine>(GetProcAddress(library_, "AlphaBlend"));
  if (!blendRoutine_) EndForBrokenInstallation("the blending routine for skin bitmap", bitmapId);
}

AlphaBitmap::~AlphaBitmap() { Release(); }

// The surface is deselected before it is deleted, since GDI does not delete a bitmap that a
// context still holds. Cleared fields make a second call harmless, as when the destructor follows
// an explicit release.
void AlphaBitmap::Release() {
  if (library_) FreeLibrary(library_);
  library_ = nullptr;
  blendRoutine_ = nullptr;
  if (source_) {
    SelectObject(source_, sourcePrevious_);
    DeleteDC(source_);
  }
  source_ = nullptr;
  sourcePrevious_ = nullptr;
  if (surface_) DeleteObject(surface_);
  surface_ = nullptr;
  pixels_ = nullptr;
  description_ = {};
}

void AlphaBitmap::Load(CDC& target) {
  if (surface_) return;
  HBITMAP loaded = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId_));
  if (!loaded) EndForBrokenInstallation("skin bitmap", bitmapId_);
  BITMAP source{};
  GetObjectA(loaded, sizeof source, &source);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = source.bmWidth;
  info.bmiHeader.biHeight = source.bmHeight;  // rows bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(source.bmWidth) * source.bmHeight * 4;
  void* bits = nullptr;
  surface_ = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!surface_) EndForBrokenInstallation("memory for skin bitmap", bitmapId_);
  {
    // The scope ends both selections before the loaded bitmap is deleted and before source_ takes
    // the surface; a bitmap can be selected into one context at a time.
    SelectedBitmap from(target, loaded);
    SelectedBitmap to(target, surface_);
    to.dc().BitBlt(0, 0, source.bmWidth, source.bmHeight, &from.dc(), 0, 0, SRCCOPY);
  }
  DeleteObject(loaded);
  GetObjectA(surface_, sizeof description_, &description_);
  pixels_ = static_cast<uint8_t*>(bits);
  // FoldMask reads description_ and pixels_, so both are set by now.
  if (maskId_) FoldMask(target);
  source_ = CreateCompatibleDC(target);
  if (!source_) EndForBrokenInstallation("memory for skin bitmap", bitmapId_);
  sourcePrevious_ = SelectObject(source_, surface_);
}

// Alpha comes from the mask's red channel and the colours are premultiplied
// by it, which is what AlphaBlend with source alpha expects.
void AlphaBitmap::FoldMask(CDC& target) {
  // Built with mask id 0, so loading the mask does not fold another one.
  AlphaBitmap mask(maskId_, 0);
  mask.Load(target);
  const int width = description_.bmWidth, height = description_.bmHeight;
  const size_t count = static_cast<size_t>(width) * height;
  if (mask.Width() == width && mask.Height() == height && count) {
    for (size_t i = 0; i < count; ++i) {
      uint8_t* p = pixels_ + i * 4;
      // Pixels lie as blue, green, red, alpha, so offset 2 is red. With alpha 128 a colour value
      // of 200 becomes 200 * 128 / 255 = 100.
      const unsigned alpha = mask.pixels_[i * 4 + 2];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * alpha / 255);
      p[3] = static_cast<uint8_t>(alpha);
    }
  } else {
    // A mask that does not fit says nothing about this image; blending
    // unpremultiplied colours at alpha 0 would add them onto the background.
    for (size_t i = 0; i < count; ++i) pixels_[i * 4 + 3] = 255;
  }
  mask.Release();
}

void AlphaBitmap::Draw(CDC& target, PackedPoint at) {
  if (!surface_) Load(target);
  const int width = description_.bmWidth, height = description_.bmHeight;
  if (maskId_)
    blendRoutine_(target, at.x, at.y, width, height, source_, 0, 0, width, height, blend_);
  else
    ::BitBlt(target, at.x, at.y, width, height, source_, 0, 0, SRCCOPY);
}

// The part is in target coordinates and only its rows count. With origin.y 10 and rows 30 to 50,
// 20 rows are copied from image row 20 on, at full width and without blending.
void AlphaBitmap::DrawPart(CDC& target, PackedPoint origin, PartRect part) {
  const int top = part.topLeft.y, bottom = part.bottomRight.y;
  if (bottom <= top) return;
  if (!surface_) Load(target);
  ::BitBlt(target, origin.x, top, description_.bmWidth, bottom - top, source_, 0, top - origin.y, SRCCOPY);
}
