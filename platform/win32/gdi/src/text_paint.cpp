#include "text_paint.h"

#include <cstring>

#include "win32/errors.h"
#include "zelq/ansi.h"

namespace zelq::gdi {
namespace {

// Each channel times k / 255, rounded (k 0..255), two channels at a time in
// 16-bit lanes.
inline uint32_t Scale4(uint32_t p, uint32_t k) {
  uint32_t rb = (p & 0x00FF00FFu) * k + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * k + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// Ink over the pixel by the coverage, channel by channel rounded; the two
// rounded parts of a channel never pass 255, so the sum carries nowhere.
inline uint32_t Mix(uint32_t dst, uint32_t ink, uint32_t coverage) {
  return (Scale4(ink, coverage) + Scale4(dst, 255 - coverage)) | 0xFF000000u;
}

}  // namespace

namespace {

// The number of characters, or -1 for a bad argument.
template <class Char>
int64_t Length(const Char* text, int count, bool toNul) {
  if (count < (toNul ? -1 : 0) || (!text && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (count >= 0) return count;
  int64_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

std::optional<std::u32string> Decode(const char* text, int count, bool toNul) {
  int64_t n = Length(text, count, toNul);
  if (n < 0) return std::nullopt;
  std::u32string out;
  out.reserve(n);
  for (int64_t i = 0; i < n; ++i) out.push_back(CharFromAnsi(static_cast<unsigned char>(text[i])));
  return out;
}

std::optional<std::u32string> Decode(const char16_t* text, int count, bool toNul) {
  int64_t n = Length(text, count, toNul);
  if (n < 0) return std::nullopt;
  std::u32string out;
  out.reserve(n);
  for (int64_t i = 0; i < n; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

FontFace* FaceOf(DeviceContext& dc) { return dc.state.fontObject ? dc.state.fontObject->Face() : nullptr; }

int PaintRun(const Canvas& canvas, FontFace& face, const std::u32string& text, int64_t x, int64_t y,
             const RunStyle& style) {
  std::vector<const Glyph*> glyphs;
  face.Glyphs(text, glyphs);
  int64_t width = 0;
  for (const Glyph* g : glyphs) width += g->advance;
  if (!canvas.Usable()) return static_cast<int>(width);
  int64_t px = PixelX(canvas, x), top = PixelY(canvas, y);
  if (style.background)
    FillPixels(canvas, ClipPixels(canvas, px, top, px + width, top + face.Height()), PixelFromColor(*style.background));
  const uint32_t ink = PixelFromColor(style.color);
  int64_t baseline = top + face.ascent;
  // Only the region's rectangles near the run are walked (glyphs may reach
  // out of their advances a little).
  Canvas run = canvas;
  if (canvas.region) {
    int64_t margin = face.Height();
    run.clip = ClipPixels(canvas, px - margin, top - margin, px + width + margin, top + 2 * margin);
  }
  ForEachClip(run, [&](const Canvas& part) {
    const RECT& clip = part.clip;
    int64_t pen = px;
    for (const Glyph* g : glyphs) {
      int64_t gx = pen + g->left, gy = baseline - g->top;
      pen += g->advance;
      if (gx >= clip.right || gx + g->width <= clip.left || gy >= clip.bottom || gy + g->height <= clip.top) continue;
      int64_t y0 = std::max<int64_t>(gy, clip.top), y1 = std::min<int64_t>(gy + g->height, clip.bottom);
      int64_t x0 = std::max<int64_t>(gx, clip.left), x1 = std::min<int64_t>(gx + g->width, clip.right);
      for (int64_t py = y0; py < y1; ++py) {
        uint32_t* row = part.view.Row(static_cast<int>(py));
        const uint8_t* cov = &g->coverage[static_cast<size_t>(py - gy) * g->width];
        for (int64_t qx = x0; qx < x1; ++qx)
          if (uint32_t c = cov[qx - gx]) row[qx] = c == 255 ? ink : Mix(row[qx], ink, c);
      }
    }
  });
  // Lines one pixel thick: the underline just below the baseline, the
  // strike-out through the middle of the lower-case letters.
  if (style.underline) FillPixels(canvas, ClipPixels(canvas, px, baseline + 1, px + width, baseline + 2), ink);
  if (style.strikeOut) {
    int64_t mid = baseline - face.ascent / 3;
    FillPixels(canvas, ClipPixels(canvas, px, mid, px + width, mid + 1), ink);
  }
  return static_cast<int>(width);
}

}  // namespace zelq::gdi
