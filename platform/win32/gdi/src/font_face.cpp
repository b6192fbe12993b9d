// Font files, faces by pixel size and glyph rasterisation with FreeType.
#include "font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "gdi_internal.h"

namespace zelq::gdi {
namespace {

const char* const kFontDir = "/usr/share/fonts/truetype/dejavu/";

// One lock for all FreeType work: faces share the library, and rendering is
// quick next to what a program draws.
std::mutex& fontLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

int Scale(long units, int em, int unitsPerEm) {
  return static_cast<int>(std::lround(static_cast<double>(units) * em / unitsPerEm));
}

}  // namespace

// One font file and its unscaled metrics.
class FontFile {
 public:
  static std::shared_ptr<FontFile> Load(const std::string& path) {
    static auto* files = new std::map<std::string, std::shared_ptr<FontFile>>;
    auto it = files->find(path);
    if (it != files->end()) return it->second;
    std::shared_ptr<FontFile> file;
    if (library()) {
      auto f = std::shared_ptr<FontFile>(new FontFile);
      f->path = path;
      FT_Face face = nullptr;
      if (f->NewFace(&face) && face->units_per_EM > 0) {
        f->unitsPerEm = face->units_per_EM;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        bool win = os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0;
        f->winAscent = win ? os2->usWinAscent : face->ascender;
        f->winDescent = win ? os2->usWinDescent : -face->descender;
        f->avgCharWidth = os2 && os2->version != 0xFFFF ? os2->xAvgCharWidth : 0;
        f->lineGap = face->height - (face->ascender - face->descender);
        f->maxAdvance = face->max_advance_width;
        file = f;
      }
      if (face) FT_Done_Face(face);
    }
    (*files)[path] = file;  // a failure is remembered too
    return file;
  }

  // FreeType maps the file and reads the parts it needs: reading the whole
  // file into memory of our own cost a page fault per page at start-up.
  bool NewFace(FT_Face* face) const { return FT_New_Face(library(), path.c_str(), 0, face) == 0; }

  // Pixels per em for a logical height: negative is the em itself, positive
  // the whole cell, 0 the default of 8 points.
  int EmFor(LONG height) const {
    int64_t em;
    if (height < 0)
      em = -static_cast<int64_t>(height);
    else if (height > 0)
      em = std::llround(static_cast<double>(height) * unitsPerEm / (winAscent + winDescent));
    else
      em = 11;
    return static_cast<int>(std::clamp<int64_t>(em, 1, 2048));
  }

  std::string path;
  int unitsPerEm = 0;
  long winAscent = 0, winDescent = 0, avgCharWidth = 0, lineGap = 0, maxAdvance = 0;

 private:
  FontFile() = default;
};

namespace {

std::string PathFor(const LOGFONTW& font) {
  bool bold = font.lfWeight >= FW_SEMIBOLD;
  bool italic = font.lfItalic != 0;
  const char* name = bold ? (italic ? "DejaVuSans-BoldOblique.ttf" : "DejaVuSans-Bold.ttf")
                          : (italic ? "DejaVuSans-Oblique.ttf" : "DejaVuSans.ttf");
  return std::string(kFontDir) + name;
}

}  // namespace

std::shared_ptr<FontFace> FontFace::ForLogicalFont(const LOGFONTW& font) {
  std::lock_guard<std::mutex> g(fontLock());
  // Programs make a font for each thing they draw: the face of a height and
  // style they made before is found without going through the files.
  using Key = std::tuple<bool, bool, LONG>;
  static auto* known = new std::map<Key, std::shared_ptr<FontFace>>;
  const Key key{font.lfWeight >= FW_SEMIBOLD, font.lfItalic != 0, font.lfHeight};
  if (auto it = known->find(key); it != known->end()) return it->second;
  auto face = ResolveLocked(font);
  if (face) (*known)[key] = face;
  return face;
}

std::shared_ptr<FontFace> FontFace::ResolveLocked(const LOGFONTW& font) {
  auto file = FontFile::Load(PathFor(font));
  if (!file) file = FontFile::Load(std::string(kFontDir) + "DejaVuSans.ttf");
  if (!file) return nullptr;
  int em = file->EmFor(font.lfHeight);
  static auto* faces = new std::map<std::pair<const FontFile*, int>, std::shared_ptr<FontFace>>;
  auto& slot = (*faces)[{file.get(), em}];
  if (slot) return slot;
  FT_Face ft = nullptr;
  if (!file->NewFace(&ft)) return nullptr;
  if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(em)) != 0) {
    FT_Done_Face(ft);
    return nullptr;
  }
  auto face = std::shared_ptr<FontFace>(new FontFace);
  face->file_ = file;
  face->face_ = ft;
  face->emPixels = em;
  face->ascent = Scale(file->winAscent, em, file->unitsPerEm);
  face->descent = Scale(file->winDescent, em, file->unitsPerEm);
  face->externalLeading = std::max(0, Scale(file->lineGap, em, file->unitsPerEm));
  face->maxCharWidth = Scale(file->maxAdvance, em, file->unitsPerEm);
  face->aveCharWidth =
      file->avgCharWidth > 0 ? Scale(file->avgCharWidth, em, file->unitsPerEm) : face->GlyphLocked(U'x').advance;
  slot = face;
  return face;
}

FontFace::~FontFace() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

const Glyph& FontFace::GlyphLocked(char32_t c) {
  auto it = glyphs_.find(c);
  if (it != glyphs_.end()) return it->second;
  Glyph& g = glyphs_[c];
  auto ft = static_cast<FT_Face>(face_);
  if (FT_Load_Char(ft, c, FT_LOAD_TARGET_LIGHT) != 0) return g;
  FT_GlyphSlot slot = ft->glyph;
  g.advance = static_cast<int>((slot->linearHoriAdvance + 0x8000) >> 16);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.coverage.resize(static_cast<size_t>(g.width) * g.height);
  for (int y = 0; y < g.height; ++y) {
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    std::copy_n(row, g.width, &g.coverage[static_cast<size_t>(y) * g.width]);
  }
  return g;
}

void FontFace::Glyphs(const std::u32string& text, std::vector<const Glyph*>& out) {
  std::lock_guard<std::mutex> g(fontLock());
  out.clear();
  out.reserve(text.size());
  for (char32_t c : text) out.push_back(&GlyphLocked(c));
}

int FontFace::Measure(const std::u32string& text) {
  std::lock_guard<std::mutex> g(fontLock());
  int64_t width = 0;
  for (char32_t c : text) width += AdvanceLocked(c);
  return static_cast<int>(std::min<int64_t>(width, INT32_MAX));
}

// The same unhinted advance GlyphLocked takes from the loaded glyph, read
// without loading the outline or rendering it: a dialog's units measure the
// whole alphabet, of which it may never draw a letter.
int FontFace::AdvanceLocked(char32_t c) {
  if (auto it = glyphs_.find(c); it != glyphs_.end()) return it->second.advance;
  if (auto it = advances_.find(c); it != advances_.end()) return it->second;
  auto ft = static_cast<FT_Face>(face_);
  FT_Fixed advance = 0;
  int pixels = 0;
  if (FT_Get_Advance(ft, FT_Get_Char_Index(ft, c), FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_HINTING, &advance) == 0)
    pixels = static_cast<int>((advance + 0x8000) >> 16);
  else
    pixels = GlyphLocked(c).advance;
  advances_[c] = pixels;
  return pixels;
}

FontFace* Font::Face() {
  if (resolved_.load(std::memory_order_acquire)) return face_.get();
  std::shared_ptr<FontFace> face = FontFace::ForLogicalFont(logical);
  std::lock_guard<std::mutex> g(fontLock());
  if (!resolved_.load(std::memory_order_relaxed)) {
    face_ = std::move(face);
    resolved_.store(true, std::memory_order_release);
  }
  return face_.get();
}

}  // namespace zelq::gdi
