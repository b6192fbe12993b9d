// Text runs: decoding, and painting glyphs into a canvas.
#pragma once
#include <optional>
#include <string>

#include "font_face.h"
#include "gdi_internal.h"

namespace zelq::gdi {

// Windows-1252 or UTF-16 text as code points; count -1 runs to the NUL
// when allowed. None, with ERROR_INVALID_PARAMETER, for a count below
// that or a null text.
std::optional<std::u32string> Decode(const char* text, int count, bool toNul);
std::optional<std::u32string> Decode(const char16_t* text, int count, bool toNul);

struct RunStyle {
  COLORREF color = 0;
  bool underline = false;
  bool strikeOut = false;
  std::optional<COLORREF> background;  // OPAQUE mode: the cell box first
};

// Paints the run with the top-left corner of its cell at the logical point.
// Answers the run's width.
int PaintRun(const Canvas& canvas, FontFace& face, const std::u32string& text, int64_t x, int64_t y,
             const RunStyle& style);

// The face of the context's font, null when no font file loads.
FontFace* FaceOf(DeviceContext& dc);

}  // namespace zelq::gdi
