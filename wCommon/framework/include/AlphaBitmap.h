// One skin image: a bitmap resource of the program, optionally blended
// through a second bitmap resource used as its alpha mask. The image is
// converted once, at its first draw, into a 32-bit surface; a mask is folded
// into it as premultiplied alpha so that each draw is one AlphaBlend (masked)
// or one block copy (plain).
#pragma once
#include <cstdint>

#include "Packed.h"
#include "windows.h"

class CDC;

class AlphaBitmap {
 public:
  // Registers the image without loading it and takes a reference on the
  // blending library. A missing library or AlphaBlend entry ends the
  // program: the installation is broken.
  AlphaBitmap(uint16_t bitmapId, uint16_t maskId);
  ~AlphaBitmap();
  AlphaBitmap(const AlphaBitmap&) = delete;
  AlphaBitmap& operator=(const AlphaBitmap&) = delete;

  uint16_t BitmapId() const { return bitmapId_; }
  uint16_t MaskId() const { return maskId_; }
  uint32_t Key() const { return key_; }
  bool Loaded() const { return surface_ != nullptr; }
  // Zero until loaded.
  int Width() const { return description_.bmWidth; }
  int Height() const { return description_.bmHeight; }
  // The loaded surface's pixels: blue, green, red, alpha, rows bottom-up.
  const uint8_t* Pixels() const { return pixels_; }

  // Builds the surface from the resources. A bitmap id without a resource
  // ends the program.
  void Load(CDC& target);
  // The whole image with its top-left corner at the point (target
  // coordinates); loads it first when needed.
  void Draw(CDC& target, PackedPoint at);
  // The rows part.topLeft.y up to part.bottomRight.y (target coordinates) of
  // the image placed at origin, as a plain copy even for masked images.
  void DrawPart(CDC& target, PackedPoint origin, PartRect part);
  // Gives back the library reference and deletes the surface.
  void Release();

 private:
  using AlphaBlendRoutine = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

  void FoldMask(CDC& target);

  uint16_t bitmapId_;
  uint16_t maskId_;
  uint32_t key_;
  HBITMAP surface_ = nullptr;
  // A memory context holding the surface from the load on, so that a draw
  // does not open one of its own.
  HDC source_ = nullptr;
  HGDIOBJ sourcePrevious_ = nullptr;
  BITMAP description_{};
  uint8_t* pixels_ = nullptr;
  BLENDFUNCTION blend_{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  HMODULE library_ = nullptr;
  AlphaBlendRoutine blendRoutine_ = nullptr;
};
