// The drawing interface of the controls: fonts, text and skin images, in the
// control's local coordinates.
#pragma once
#include <cstdint>

#include "Packed.h"

class CFString;

// Three 16-bit channels; drawing uses the high byte of each, so 0xFFFF is
// full intensity.
struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

// The key that names a skin image in drawing calls: a bitmap id alone, or a
// bitmap id blended through a mask id.
constexpr uint32_t ImageKey(uint16_t bitmapId, uint16_t maskId = 0) {
  return (static_cast<uint32_t>(maskId) << 16) | bitmapId;
}

class GraphicContext {
 public:
  virtual ~GraphicContext() = default;

  // Selects the panel font (Tahoma 7 point) for the rest of this context.
  virtual void SetDefaultFont() = 0;
  // The text's extent in the current font; 0 x 0 for no text.
  virtual PackedSize MeasureText(const CFString* text) = 0;
  // May shrink the font so that text fits the width; RestoreFont undoes it.
  virtual void FitFontToWidth(int32_t width) = 0;
  virtual void RestoreFont() = 0;
  // Writes the text with its top-left corner at the point, in textColor over
  // what is there. The back colour is for contexts that fill behind text.
  virtual void DrawText(const CFString* text, PackedPoint at, RGBColor textColor, RGBColor backColor) = 0;
  // The image with its top-left corner at the local origin.
  virtual void DrawImage(uint32_t key) = 0;
  // The image with its top-left corner at the point; an unregistered key
  // draws nothing.
  virtual void DrawImageByKey(uint32_t key, PackedPoint at) = 0;
  // The rows part.topLeft.y up to part.bottomRight.y of the image placed at
  // origin, copied without blending; nothing when the bottom row is not below
  // the top row.
  virtual void DrawImagePart(uint32_t key, PackedPoint origin, PartRect part) = 0;
};
