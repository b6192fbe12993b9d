// DrawText: lines, word wrapping, prefixes, ellipses and alignment in a box.
#include <numeric>

#include "text_paint.h"
#include "win32/errors.h"

using namespace zelq::gdi;

namespace {

// Lays text out into lines and paints them in a box, or only measures them. DrawTextA and
// DrawTextW decode their text and meet in Draw, which has TextLayout strip prefixes, split at line
// feeds, expand tabs, wrap and shorten, in that order. Each Line carries its text, underline marks
// and advances in parallel, so one index means the same character in all three. Whatever changes
// the text must change the marks too and measure again. Sums are kept in 64 bits so extreme boxes
// and long texts do not overflow.
struct Line {
  std::u32string text;
  std::vector<bool> marked;  // characters underlined by a "&" prefix
  std::vector<int> advances;
  int width = 0;
};

// Splits and fits text into lines for one format and box width.
class TextLayout {
 public:
  TextLayout(FontFace& face, UINT format, int64_t boxWidth) : face_(face), format_(format), boxWidth_(boxWidth) {}

  // Empty text still gives one empty line, and "a\n" gives two, the second empty.
  std::vector<Line> Lay(const std::u32string& raw) {
    std::u32string text;
    std::vector<bool> marked;
    StripPrefixes(raw, text, marked);
    std::vector<Line> lines;
    size_t start = 0;
    while (true) {
      size_t end = (format_ & DT_SINGLELINE) ? text.size() : text.find(U'\n', start);
      if (end == std::u32string::npos) end = text.size();
      Line paragraph;
      for (size_t i = start; i < end; ++i) {
        // The line feed test matters for DT_SINGLELINE, where the whole text is one paragraph:
        // "one\r\ntwo" becomes "onetwo".
        if (text[i] == U'\r' || text[i] == U'\n') continue;
        paragraph.text.push_back(text[i]);
        paragraph.marked.push_back(marked[i]);
      }
      // Runs before Wrap, which breaks only at spaces and would take a tab for part of a word.
      ExpandTabs(paragraph);
      Wrap(std::move(paragraph), lines);
      if (end >= text.size()) break;
      start = end + 1;
    }
    if (format_ & DT_END_ELLIPSIS)
      for (Line& line : lines) Ellipsize(line);
    return lines;
  }

 private:
  // "A&&B &File" becomes "A&B File" with the F marked. A single "&" at the very end disappears.
  void StripPrefixes(const std::u32string& raw, std::u32string& text, std::vector<bool>& marked) {
    bool prefixes = !(format_ & DT_NOPREFIX);
    for (size_t i = 0; i < raw.size(); ++i) {
      if (prefixes && raw[i] == U'&') {
        if (i + 1 < raw.size() && raw[i + 1] == U'&') {
          text.push_back(U'&');
          marked.push_back(false);
          ++i;
        } else if (i + 1 < raw.size()) {
          text.push_back(raw[i + 1]);
          marked.push_back(true);
          ++i;
        }
        continue;
      }
      text.push_back(raw[i]);
      marked.push_back(false);
    }
  }

  void Measure(Line& line) {
    std::vector<const Glyph*> glyphs;
    face_.Glyphs(line.text, glyphs);
    line.advances.resize(glyphs.size());
    int64_t width = 0;
    // Stores each advance and adds it to the sum in one step.
    for (size_t i = 0; i < glyphs.size(); ++i) width += line.advances[i] = glyphs[i]->advance;
    line.width = static_cast<int>(std::min<int64_t>(width, INT32_MAX));
  }

  // Tab stops every eight average character widths, filled with spaces.
  void ExpandTabs(Line& line) {
    if (!(format_ & DT_EXPANDTABS) || line.text.find(U'\t') == std::u32string::npos) return;
    Line out;
    int stop = std::max(1, 8 * face_.aveCharWidth);
    // At least 1, so that the filling loop below moves forward and ends.
    int space = std::max(1, face_.Measure(U" "));
    int64_t x = 0;
    for (size_t i = 0; i < line.text.size(); ++i) {
      if (line.text[i] == U'\t') {
        // With stops every 64, x 70 goes to 128, and x 64 also goes to 128, so a tab is never
        // empty. Spaces 5 wide fill from 70 to 130, slightly past the stop.
        int64_t next = (x / stop + 1) * stop;
        do {
          out.text.push_back(U' ');
          out.marked.push_back(false);
          x += space;
        } while (x < next);
      } else {
        out.text.push_back(line.text[i]);
        out.marked.push_back(line.marked[i]);
        x += face_.Measure(std::u32string(1, line.text[i]));
      }
    }
    // The new line has no advances or width yet; Wrap measures it first.
    line = std::move(out);
  }

  // Greedy breaking at spaces; a word wider than the box stays whole.
  void Wrap(Line paragraph, std::vector<Line>& lines) {
    Measure(paragraph);
    if (!(format_ & DT_WORDBREAK) || (format_ & DT_SINGLELINE) || paragraph.width <= boxWidth_) {
      lines.push_back(std::move(paragraph));
      return;
    }
    const std::u32string& t = paragraph.text;
    const std::vector<int>& advance = paragraph.advances;
    size_t i = 0, lineStart = 0, lineEnd = 0;  // lineEnd: after the last word placed
    int64_t lineWidth = 0;
    bool empty = true;
    while (i < t.size()) {
      int64_t spaces = 0, word = 0;
      while (i < t.size() && t[i] == U' ') spaces += advance[i++];
      size_t wordBegin = i;
      while (i < t.size() && t[i] != U' ') word += advance[i++];
      if (wordBegin == i) break;  // only trailing spaces are left
      // With advances of 10 and a box of 60, "aa bbb cc" breaks into "aa bbb", which fits exactly,
      // and "cc". Testing empty first keeps an overwide first word from leaving an empty line
      // before it.
      if (!empty && lineWidth + spaces + word > boxWidth_) {
        lines.push_back(Slice(paragraph, lineStart, lineEnd));
        lineStart = wordBegin;  // the spaces at the break vanish
        lineWidth = word;
      } else {
        lineWidth += spaces + word;  // the paragraph keeps its leading spaces
      }
      empty = false;
      lineEnd = i;
    }
    // Ends after the last word, so trailing spaces are dropped; a paragraph of nothing but
    // overflowing spaces becomes an empty line.
    lines.push_back(Slice(paragraph, lineStart, lineEnd));
  }

  Line Slice(const Line& from, size_t begin, size_t end) {
    Line l;
    l.text = from.text.substr(begin, end - begin);
    l.marked.assign(from.marked.begin() + begin, from.marked.begin() + end);
    Measure(l);
    return l;
  }

  void Ellipsize(Line& line) {
    if (line.width <= boxWidth_) return;
    const std::u32string dots = U"...";
    int64_t dotsWidth = face_.Measure(dots);
    int64_t width = line.width;
    // Ten characters of 10 in a box of 70 with dots 15 wide keep five: 50 + 15 fits and 60 + 15
    // does not. In a box too narrow for the dots, they are left alone.
    size_t keep = line.text.size();
    while (keep > 0 && width + dotsWidth > boxWidth_) width -= line.advances[--keep];
    line.text.resize(keep);
    line.marked.resize(keep);
    line.text += dots;
    line.marked.insert(line.marked.end(), dots.size(), false);
    Measure(line);
  }

  FontFace& face_;
  UINT format_;
  int64_t boxWidth_;
};

int Draw(HDC hdc, const std::u32string& text, LPRECT rect, UINT format) {
  auto dc = LookupDC(hdc);
  if (!dc || !rect) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  FontFace* face = FaceOf(*dc);
  if (!face) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  int64_t boxWidth = int64_t{rect->right} - rect->left;
  std::vector<Line> lines = TextLayout(*face, format, boxWidth).Lay(text);
  const int lineHeight = face->Height();
  int64_t height = static_cast<int64_t>(lines.size()) * lineHeight;
  // Measuring returns before Target is asked for, so no pixels or deferred fills are touched. Only
  // right and bottom change.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    rect->right = static_cast<LONG>(std::min<int64_t>(int64_t{rect->left} + widest, INT32_MAX));
    rect->bottom = static_cast<LONG>(std::min<int64_t>(int64_t{rect->top} + height, INT32_MAX));
    return static_cast<int>(height);
  }
  int64_t top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top += (int64_t{rect->bottom} - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      top = int64_t{rect->bottom} - lineHeight;
  }
  // Target rather than RawTarget, because glyphs leave pixels between them uncovered and the fills
  // beneath must already be written.
  Canvas canvas = dc->Target();
  // DT_NOCLIP lifts only the box; the context's own clip still applies.
  if (!(format & DT_NOCLIP))
    canvas.clip = ClipPixels(canvas, PixelX(canvas, rect->left), PixelY(canvas, rect->top), PixelX(canvas, rect->right),
                             PixelY(canvas, rect->bottom));
  const DcState& s = dc->state;
  RunStyle style;
  style.color = s.textColor;
  style.underline = s.fontObject->logical.lfUnderline != 0;
  style.strikeOut = s.fontObject->logical.lfStrikeOut != 0;
  if (s.bkMode == OPAQUE) style.background = s.bkColor;
  int64_t y = top;
  for (const Line& line : lines) {
    // A line wider than the box gets a negative shift when centred: 70 in a box of 50 starts 10 to
    // the left.
    int64_t x = rect->left;
    if (format & DT_CENTER)
      x += (boxWidth - line.width) / 2;
    else if (format & DT_RIGHT)
      x = int64_t{rect->right} - line.width;
    PaintRun(canvas, *face, line.text, x, y, style);
    int64_t at = x;
    uint32_t ink = PixelFromColor(s.textColor);
    for (size_t i = 0; i < line.text.size(); ++i) {
      if (line.marked[i]) {
        // The mark is one pixel high, just under the baseline, and is painted after the run so the
        // background cannot cover it.
        int64_t base = PixelY(canvas, y + face->ascent + 1);
        FillPixels(canvas,
                   ClipPixels(canvas, PixelX(canvas, at), base, PixelX(canvas, at + line.advances[i]), base + 1), ink);
      }
      at += line.advances[i];
    }
    y += lineHeight;
  }
  // Measured from the top of the box, so vertical alignment counts: a line of 20 centred in a
  // height of 100 returns 60.
  return static_cast<int>(std::min<int64_t>(y - rect->top, INT32_MAX));
}

}  // namespace

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  auto s = Decode(text, count, true);
  // Text that does not decode returns 0 and draws nothing.
  return s ? Draw(hdc, *s, rect, format) : 0;
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  auto s = Decode(text, count, true);
  return s ? Draw(hdc, *s, rect, format) : 0;
}
