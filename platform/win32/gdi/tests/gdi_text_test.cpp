/*
 * Checks how text is measured, placed, coloured and laid out. The Text fixture supplies a canvas
 * of uniform paper colour with a 7-point font selected, so a pixel that differs from the paper was
 * touched by drawing. Most tests measure a string through Extent and then use that size to predict
 * where TextOut or DrawText may paint. Tests that select another font put the fixture's font back
 * before deleting theirs.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gdi_test_util.h"
#include "windows.h"

using gditest::Canvas;

namespace {

// The font the skinned panels use: 7 points at 96 dpi.
HFONT Tahoma7() { return CreateFontA(-MulDiv(7, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"); }

// Starts from -1 so that a size left unwritten cannot pass for a real one. The length is passed
// explicitly, so the empty string is measured as zero characters.
SIZE Extent(HDC dc, const std::string& text) {
  SIZE s{-1, -1};
  EXPECT_TRUE(GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s));
  return s;
}

class Text : public testing::Test {
 protected:
  // c is declared before font and is therefore built first, so its context exists when the font is
  // selected.
  Text() : c(120, 40, kPaper) {
    font = Tahoma7();
    old = SelectObject(c.dc, font);
  }
  // The body runs before the members are destroyed, so the font leaves the context while that
  // context still exists.
  ~Text() override {
    SelectObject(c.dc, old);
    DeleteObject(font);
  }
  // A grey with equal channels, so blending a colour with equal red and green over it keeps those
  // two equal.
  static constexpr uint32_t kPaper = 0xFF202020u;
  Canvas c;
  HFONT font;
  HGDIOBJ old;
};

}  // namespace

TEST_F(Text, ExtentsAreStableAndGrowWithLengthAndSize) {
  SIZE a = Extent(c.dc, "0.0");
  SIZE again = Extent(c.dc, "0.0");
  EXPECT_EQ(a.cx, again.cx);
  EXPECT_EQ(a.cy, again.cy);
  EXPECT_GT(a.cx, 0);
  // The cell of the 7-point face: ascent and descent of the face, rounded.
  EXPECT_EQ(a.cy, 10);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, a.cy);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  // The font was requested with height -9, the character height without internal leading; a cell
  // of 10 leaves 1.
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 9);

  EXPECT_GT(Extent(c.dc, "-20.0").cx, a.cx);
  EXPECT_EQ(Extent(c.dc, "").cx, 0);
  EXPECT_EQ(Extent(c.dc, "ab").cx, Extent(c.dc, "a").cx + Extent(c.dc, "b").cx);  // no kerning

  HFONT big = CreateFontA(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  HFONT bold = CreateFontA(-9, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(c.dc, big);
  SIZE b = Extent(c.dc, "0.0");
  EXPECT_GT(b.cx, a.cx);
  EXPECT_GT(b.cy, a.cy);
  SelectObject(c.dc, bold);
  int boldWidth = Extent(c.dc, "Mute").cx;
  SelectObject(c.dc, font);
  // Both fonts are 9 pixels high, so the extra width comes from the face and weight alone.
  EXPECT_GT(boldWidth, Extent(c.dc, "Mute").cx);
  DeleteObject(big);
  DeleteObject(bold);

  // A font made the same way a second time measures the same.
  HFONT twin = Tahoma7();
  SelectObject(c.dc, twin);
  EXPECT_EQ(Extent(c.dc, "0.0").cx, a.cx);
  SelectObject(c.dc, font);
  DeleteObject(twin);
}

// Measuring reads a character's advance without rendering it: measured
// before it was ever drawn, it measures as it does once drawn (heights no
// other test uses, so that nothing is drawn before).
TEST_F(Text, ACharacterMeasuresTheSameBeforeAndAfterItIsDrawn) {
  std::string printable;
  // Space to tilde, 95 characters.
  for (char ch = ' '; ch <= '~'; ++ch) printable += ch;
  for (const auto& [height, weight] : {std::pair{-23, FW_NORMAL}, std::pair{-31, FW_BOLD}}) {
    HFONT f = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    SelectObject(c.dc, f);
    std::vector<LONG> before;
    for (char ch : printable) before.push_back(Extent(c.dc, std::string(1, ch)).cx);
    const LONG whole = Extent(c.dc, printable).cx;
    // The string is far wider than the canvas. Characters beyond its edge must keep their measure
    // as well.
    EXPECT_TRUE(TextOutA(c.dc, 0, 0, printable.c_str(), static_cast<int>(printable.size())));
    for (size_t i = 0; i < printable.size(); ++i)
      EXPECT_EQ(Extent(c.dc, std::string(1, printable[i])).cx, before[i]) << height << " '" << printable[i] << "'";
    EXPECT_EQ(Extent(c.dc, printable).cx, whole) << height;
    SelectObject(c.dc, font);
    DeleteObject(f);
  }
}

TEST_F(Text, PositiveHeightsAskForTheCellNegativeForTheCharacter) {
  HFONT cell = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  SelectObject(c.dc, cell);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  // A height of 16 covers ascent and descent together; the face may round either, hence the
  // tolerance of one.
  EXPECT_NEAR(tm.tmHeight, 16, 1);
  SelectObject(c.dc, font);
  DeleteObject(cell);
}

TEST_F(Text, TextOutPaintsTheTextColourOnlyInsideTheExtent) {
  SetTextColor(c.dc, RGB(255, 255, 0));
  SetBkMode(c.dc, TRANSPARENT);
  const char* text = "Mute: mute input";
  SIZE s = Extent(c.dc, text);
  ASSERT_TRUE(TextOutA(c.dc, 7, 11, text, static_cast<int>(strlen(text))));
  int ink = 0, touched = 0, outside = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      uint32_t p = c.At(x, y);
      if (p == kPaper) continue;
      ++touched;
      // Red runs from 0x20 on paper to 0xFF in full ink, so 0xC0 means roughly 72 percent
      // coverage.
      ink += ((p >> 16) & 0xFF) >= 0xC0;  // mostly covered
      // Blended pixels lie between paper and ink.
      EXPECT_LE(p & 0xFF, 0x20u);
      EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF);
      bool inBox = x >= 7 && x < 7 + s.cx && y >= 11 && y < 11 + s.cy;
      outside += !inBox;
    }
  EXPECT_GT(ink, 20);
  EXPECT_GT(touched, ink);  // anti-aliased edges
  EXPECT_EQ(outside, 0);
}

TEST_F(Text, OpaqueModeFillsExactlyTheExtentBox) {
  SetBkColor(c.dc, RGB(0, 0, 255));
  SetTextColor(c.dc, RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(c.dc), OPAQUE);  // the default
  SIZE s = Extent(c.dc, "Pan");
  TextOutA(c.dc, 3, 4, "Pan", 3);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      bool inBox = x >= 3 && x < 3 + s.cx && y >= 4 && y < 4 + s.cy;
      // Background and text both have full blue, as has any blend of them, so no pixel in the box
      // can be mistaken for paper.
      EXPECT_EQ(c.At(x, y) != kPaper, inBox) << x << "," << y;
    }
}

TEST_F(Text, AlignmentMovesTheBoxAndClippingHoldsAtTheEdges) {
  SetBkColor(c.dc, RGB(0, 0, 255));
  SIZE s = Extent(c.dc, "Solo");
  SetTextAlign(c.dc, TA_RIGHT | TA_BOTTOM);
  TextOutA(c.dc, 50, 30, "Solo", 4);
  // The reference point (50, 30) is the exclusive bottom right corner; the box covers columns up
  // to 49 and rows up to 29.
  EXPECT_EQ(c.At(50 - s.cx, 30 - s.cy) != kPaper, true);
  EXPECT_EQ(c.At(50, 29), kPaper);
  EXPECT_EQ(c.At(49, 30), kPaper);
  SetTextAlign(c.dc, TA_LEFT | TA_TOP);
  // Text running off every edge stays inside the bitmap.
  const char* longText = "DORVEL STATE IS NOT IN SYNC BECAUSE THE AUDIO STREAM IS NOT LOCKED";
  // The points run off the left and top, off the right and bottom, and far outside. Drawing
  // nothing visible still counts as success.
  for (POINT p : {POINT{-40, -5}, POINT{100, 35}, POINT{-100000, 0}, POINT{0, 2000000000}})
    EXPECT_TRUE(TextOutA(c.dc, p.x, p.y, longText, static_cast<int>(strlen(longText))));
}

TEST_F(Text, AnsiTextIsWindows1252) {
  SIZE euroA{}, euroW{}, boxA{};
  const char ansi[] = "\x80";
  const char16_t wide[] = u"\u20AC";
  GetTextExtentPoint32A(c.dc, ansi, 1, &euroA);
  GetTextExtentPoint32W(c.dc, wide, 1, &euroW);
  // Byte 0x80 is the euro sign in Windows-1252, so it must measure like U+20AC.
  EXPECT_EQ(euroA.cx, euroW.cx);
  // 0x81 has no character assigned in that code page.
  GetTextExtentPoint32A(c.dc, "\x81", 1, &boxA);
  EXPECT_NE(boxA.cx, euroA.cx);
  EXPECT_FALSE(GetTextExtentPoint32A(c.dc, "x", -1, &boxA));
  EXPECT_FALSE(TextOutA(c.dc, 0, 0, nullptr, 3));
}

TEST_F(Text, DrawTextCentresMeasuresWrapsAndShortens) {
  const int height = Extent(c.dc, "X").cy;
  // An empty rectangle away from zero: DT_CALCRECT keeps its left and top and moves only right and
  // bottom, without drawing.
  RECT calc{10, 5, 10, 5};
  EXPECT_EQ(DrawTextA(c.dc, "Talkback", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX), height);
  EXPECT_EQ(calc.right - calc.left, Extent(c.dc, "Talkback").cx);
  EXPECT_EQ(calc.bottom - calc.top, height);

  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(255, 255, 255));
  RECT box{0, 0, 120, 40};
  DrawTextA(c.dc, "ab", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Collects the bounding box of the ink, starting from values that the first touched pixel
  // replaces.
  int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.At(x, y) != kPaper) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  // Centring applies to the text cell, not the visible ink, so the ink's middle may be a few
  // pixels off.
  EXPECT_NEAR((minX + maxX) / 2.0, 60, 3);
  EXPECT_NEAR((minY + maxY) / 2.0, 20, 4);

  RECT narrow{0, 0, 40, 0};
  // DrawText returns the height of all lines, so dividing by one line's height gives their number.
  int lines = DrawTextA(c.dc, "one two three four", -1, &narrow, DT_CALCRECT | DT_WORDBREAK) / height;
  EXPECT_GE(lines, 2);
  EXPECT_LE(narrow.right, 40);
  RECT multi{0, 0, 200, 0};
  // The carriage return and line feed together count as one break, giving three lines.
  EXPECT_EQ(DrawTextA(c.dc, "a\nb\r\nc", -1, &multi, DT_CALCRECT), 3 * height);

  // An ellipsis keeps a too-long line inside its box.
  c.Fill(kPaper);
  RECT tight{0, 0, 40, 20};
  // DT_NOCLIP turns clipping off, so only the shortening itself can keep the text left of x 40.
  DrawTextA(c.dc, "A very long channel name", -1, &tight, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  for (int y = 0; y < c.height; ++y)
    for (int x = 40; x < c.width; ++x) EXPECT_EQ(c.At(x, y), kPaper);
}

TEST_F(Text, PrefixesUnderlineUnlessSwitchedOff) {
  SIZE plain = Extent(c.dc, "File");
  RECT calc{0, 0, 0, 0};
  DrawTextA(c.dc, "&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right, plain.cx);
  // Reset because the previous call wrote its result into the rectangle.
  calc = RECT{0, 0, 0, 0};
  DrawTextA(c.dc, "&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  // Without prefix handling the ampersand is an ordinary character and adds its own width.
  EXPECT_GT(calc.right, plain.cx);
  calc = RECT{0, 0, 0, 0};
  // A doubled ampersand stands for one literal character.
  DrawTextA(c.dc, "A&&B", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right, Extent(c.dc, "A&B").cx);

  // The underline sits just below the baseline under the first letter only.
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(255, 255, 255));
  RECT box{0, 0, 120, 40};
  DrawTextA(c.dc, "&File", -1, &box, DT_SINGLELINE);
  TEXTMETRICA tm{};
  GetTextMetrics(c.dc, &tm);
  SIZE f = Extent(c.dc, "F");
  // The text starts at y 0, so the baseline is at tmAscent. The line is solid across the full
  // advance of F, with no blended pixels.
  for (int x = 0; x < f.cx; ++x) EXPECT_EQ(c.At(x, tm.tmAscent + 1), 0xFFFFFFFFu) << x;
  EXPECT_NE(c.At(f.cx + 1, tm.tmAscent + 1), 0xFFFFFFFFu);
}
