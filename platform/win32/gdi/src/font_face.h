// Rasterised font faces (FreeType) with their glyph caches.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/gdi.h"

namespace zelq::gdi {

struct Glyph {
  int advance = 0;  // pixels, rounded from the unhinted advance
  int left = 0;     // bitmap offset from the pen position
  int top = 0;      // bitmap rows above the baseline
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;  // width * height, 0..255
};

class FontFile;

// One face at one pixel size. Metrics follow the Windows rules: the cell is
// the face's Windows ascent and descent scaled and rounded.
class FontFace {
 public:
  // The face for the logical font (face name, height, weight, italic); null
  // when no font file can be loaded.
  static std::shared_ptr<FontFace> ForLogicalFont(const LOGFONTW& font);
  ~FontFace();

  // Glyphs of the text, cached for the life of the process; the pointers
  // stay valid.
  void Glyphs(const std::u32string& text, std::vector<const Glyph*>& out);
  int Measure(const std::u32string& text);

  int emPixels = 0;
  int ascent = 0;
  int descent = 0;
  int Height() const { return ascent + descent; }
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;

 private:
  FontFace() = default;
  static std::shared_ptr<FontFace> ResolveLocked(const LOGFONTW& font);
  const Glyph& GlyphLocked(char32_t c);
  // The glyph's advance alone: measuring needs no rendering.
  int AdvanceLocked(char32_t c);
  std::shared_ptr<FontFile> file_;
  void* face_ = nullptr;  // FT_Face
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::unordered_map<char32_t, int> advances_;  // of characters measured, not drawn
};

}  // namespace zelq::gdi
