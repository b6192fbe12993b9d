/*
 * Checks copies, blends and raster operations by drawing between small bitmaps and comparing
 * pixels with values worked out in the test itself. FillPattern gives source pixels colours that
 * encode their position, so a copy that lands one pixel off shows as a wrong colour, and Expected
 * tells what a clipped same-size copy must leave. The kClipCases table drives the clipping tests
 * of both BitBlt and AlphaBlend. The blend tests redo the source-over arithmetic, either in
 * floating point with a tolerance of one level or exactly in rounded integers. The last test
 * replays the kDrawings sequences into two kinds of bitmap and wants identical pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "gdi_test_util.h"
#include "windows.h"
#include "zelq/gdi.h"

using gditest::Canvas;

namespace {

// The column sits in the low 12 bits and the row above it: (3, 2) gives 0xFF002003. Values stay
// distinct while both are below 4096.
uint32_t Pattern(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 12 | x); }

void FillPattern(Canvas& c) {
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) c.At(x, y) = Pattern(x, y);
}

// Read as a pattern this would be column 48 of row 258, far outside the small sources used here,
// so it cannot be mistaken for a copied pixel.
constexpr uint32_t kBackground = 0xFF102030u;

// What a same-size blit must leave: source pixels where both rectangles
// overlap the bitmaps, the background elsewhere.
uint32_t Expected(int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h, int64_t sx, int64_t sy, int srcW,
                  int srcH) {
  // The 64-bit parameters matter: INT_MAX - 2 plus a width of INT_MAX does not fit an int.
  if (px < x || px >= x + w || py < y || py >= y + h) return kBackground;
  // With the destination at (-5, -3) and the source at (0, 0), destination pixel (0, 0) must come
  // from source pixel (5, 3).
  int64_t qx = sx + (px - x), qy = sy + (py - y);
  if (qx < 0 || qx >= srcW || qy < 0 || qy >= srcH) return kBackground;
  return Pattern(static_cast<int>(qx), static_cast<int>(qy));
}

// The destination corner and size, then the source corner. The source size is the same, as these
// cases do not stretch.
struct BlitCase {
  int x, y, w, h, sx, sy;
};

// Rectangles partly or wholly outside either bitmap, on every edge.
const BlitCase kClipCases[] = {
    {0, 0, 16, 12, 0, 0},
    {-5, -3, 16, 12, 0, 0},
    {10, 8, 16, 12, 0, 0},
    {0, 0, 16, 12, -4, -6},
    {0, 0, 16, 12, 10, 9},
    {-30, 0, 16, 12, 0, 0},
    {0, 40, 16, 12, 0, 0},
    {3, 2, 5, 4, 20, 0},
    {3, 2, 5, 4, 0, -20},
    {-7, -7, 100, 100, -3, -2},
    {5, 5, 0, 4, 0, 0},
    {5, 5, 4, -4, 0, 0},
    {INT_MIN, 0, INT_MAX, 12, 0, 0},
    {INT_MAX - 2, 0, INT_MAX, 12, 0, 0},
    {0, 0, 16, 12, INT_MIN, INT_MAX - 5},
    {-1, -1, 2, 2, 15, 11},
};

}  // namespace

// Runs the whole table for each pairing of row orders, since a mistake in flipping rows might show
// with only one of them. BitBlt must answer TRUE even when nothing falls inside the bitmaps.
TEST(Blit, BitBltCopiesExactlyAndClipsAtEveryEdge) {
  // Skin images keep their rows bottom-up, window buffers top-down.
  for (const bool srcBottomUp : {false, true})
    for (const bool dstBottomUp : {false, true}) {
      Canvas src(16, 12, 0xFF000000u, srcBottomUp);
      FillPattern(src);
      Canvas dst(20, 14, 0xFF000000u, dstBottomUp);
      for (const BlitCase& c : kClipCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.sx << ","
                                        << c.sy << (srcBottomUp ? ", bottom-up source" : "")
                                        << (dstBottomUp ? ", bottom-up destination" : ""));
        // Wipes what the case before has drawn; otherwise its pixels would count as wrong in this
        // one.
        dst.Fill(kBackground);
        EXPECT_TRUE(BitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, SRCCOPY));
        // Wrong pixels are counted and checked once, so a broken case gives one message, with the
        // trace naming the rectangle.
        int wrong = 0;
        for (int py = 0; py < dst.height; ++py)
          for (int px = 0; px < dst.width; ++px) {
            // A width or height of zero or below is expected to copy nothing and still succeed.
            int64_t w = c.w > 0 ? c.w : 0, h = c.h > 0 ? c.h : 0;
            wrong += dst.At(px, py) != Expected(px, py, c.x, c.y, w, h, c.sx, c.sy, src.width, src.height);
          }
        EXPECT_EQ(wrong, 0);
      }
    }
}

TEST(Blit, AlphaBlendClipsLikeBitBltForOpaqueSources) {
  Canvas src(16, 12);
  FillPattern(src);  // alpha 255: the blend is a copy
  Canvas dst(20, 14);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (const BlitCase& c : kClipCases) {
    // AlphaBlend refuses negative sizes, which AlphaBlendRejectsWhatWindowsRejects covers.
    if (c.w < 0 || c.h < 0) continue;
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    dst.Fill(kBackground);
    // Source and destination sizes are equal, so no scaling enters and Expected applies unchanged.
    EXPECT_TRUE(AlphaBlend(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.w, c.h, blend));
    int wrong = 0;
    for (int py = 0; py < dst.height; ++py)
      for (int px = 0; px < dst.width; ++px)
        wrong += dst.At(px, py) != Expected(px, py, c.x, c.y, c.w, c.h, c.sx, c.sy, src.width, src.height);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Blit, StretchedBlitsStayInsideBothBitmaps) {
  Canvas src(8, 8);
  FillPattern(src);
  Canvas dst(10, 10, kBackground);
  // Doubling: each source pixel becomes a 2x2 block.
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, 5, 5, SRCCOPY));
  // At twice the size, destination pixel n reads source pixel n / 2: both 0 and 1 read 0, and 9
  // reads 4.
  EXPECT_EQ(dst.At(0, 0), Pattern(0, 0));
  EXPECT_EQ(dst.At(1, 1), Pattern(0, 0));
  EXPECT_EQ(dst.At(9, 9), Pattern(4, 4));
  // Mirrored.
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 1, src.dc, 8, 0, -8, 1, SRCCOPY));
  // A source starting at 8 with a width of -8 is read from column 7 down to column 0.
  EXPECT_EQ(dst.At(0, 0), Pattern(7, 0));
  EXPECT_EQ(dst.At(7, 0), Pattern(0, 0));
  // Huge and far-away rectangles read and write nothing outside.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // These three calls are only asked to succeed; the pixels they leave are not compared. Their
  // corners and sizes are chosen so that adding them up in int would overflow or point far outside
  // the bitmaps.
  EXPECT_TRUE(StretchBlt(dst.dc, -1000, -1000, 5000, 3000, src.dc, -3, -3, 14, 14, SRCCOPY));
  EXPECT_TRUE(AlphaBlend(dst.dc, -5, -5, INT_MAX, INT_MAX, src.dc, 0, 0, 8, 8, blend));
  EXPECT_TRUE(StretchBlt(dst.dc, 3, 3, 4, 4, src.dc, INT_MAX - 1, INT_MIN, 2, 2, SRCCOPY));
}

// Source and destination share memory, so a plain forward copy would read pixels it had already
// overwritten.
TEST(Blit, OverlappingCopyInOneBitmapActsThroughATemporary) {
  Canvas c(10, 10);
  FillPattern(c);
  EXPECT_TRUE(BitBlt(c.dc, 2, 1, 8, 9, c.dc, 0, 0, SRCCOPY));  // scroll right and down
  EXPECT_EQ(c.At(2, 1), Pattern(0, 0));
  // Destination (9, 9) lies 7 right of and 8 below the corner (2, 1), so it takes source (7, 8).
  EXPECT_EQ(c.At(9, 9), Pattern(7, 8));
  // Column 1 of row 0 is outside the destination rectangle and must keep its own value.
  EXPECT_EQ(c.At(1, 0), Pattern(1, 0));
  EXPECT_TRUE(BitBlt(c.dc, 0, 0, 8, 8, c.dc, 2, 1, SRCCOPY));  // and back
  EXPECT_EQ(c.At(0, 0), Pattern(0, 0));
  // Reads (9, 8), where the first copy had put the pixel of (7, 7).
  EXPECT_EQ(c.At(7, 7), Pattern(7, 7));
}

TEST(Blit, RasterOperationsCombineSourceDestinationAndBrush) {
  Canvas src(2, 1);
  src.At(0, 0) = 0xFF0F0F0Fu;
  src.At(1, 0) = 0xFFF0F0F0u;
  Canvas dst(2, 1, 0xFF3C3C3Cu);
  BitBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, SRCINVERT);
  // 0F xor 3C is 33, and F0 xor 3C is CC. The alpha bytes, FF on both sides, would cancel to 00 in
  // a plain xor, yet the result must stay opaque.
  EXPECT_EQ(dst.At(0, 0), 0xFF333333u);
  EXPECT_EQ(dst.At(1, 0), 0xFFCCCCCCu);
  BitBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, SRCAND);
  // Works on the result of the step before: 33 and 0F is 03.
  EXPECT_EQ(dst.At(0, 0), 0xFF030303u);
  PatBlt(dst.dc, 0, 0, 1, 1, DSTINVERT);
  // Inverting 03 gives FC in the colour channels, while the alpha stays FF.
  EXPECT_EQ(dst.At(0, 0), 0xFFFCFCFCu);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dst.dc, red);
  PatBlt(dst.dc, 0, 0, 2, 1, PATCOPY);
  // RGB() keeps red in its lowest byte, whereas a pixel holds it in bits 16 to 23, so this also
  // checks the conversion.
  EXPECT_EQ(dst.At(1, 0), 0xFFFF0000u);
  PatBlt(dst.dc, 0, 0, 2, 1, BLACKNESS);
  EXPECT_EQ(dst.At(1, 0), 0xFF000000u);
  // The brush is taken out of the context before it is deleted, because GDI does not delete an
  // object that is still selected.
  SelectObject(dst.dc, old);
  DeleteObject(red);
}

namespace {

// Scales each colour by the alpha and drops the fraction: 250 at alpha 128 becomes 125.
uint32_t Premultiplied(int a, int r, int g, int b) {
  auto pm = [a](int c) { return static_cast<uint32_t>(c * a / 255); };
  return static_cast<uint32_t>(a) << 24 | pm(r) << 16 | pm(g) << 8 | pm(b);
}

}  // namespace

TEST(Blit, AlphaBlendIsPremultipliedSourceOver) {
  struct Case {
    // The alpha of the source pixel and the constant alpha of the whole blend.
    int alpha, constant;
  };
  const Case cases[] = {{0, 255},   {1, 255},   {64, 255},  {128, 255}, {200, 255},
                        {255, 255}, {255, 128}, {128, 128}, {255, 0},   {77, 33}};
  const int bg[3] = {40, 160, 220};
  const int fg[3] = {250, 100, 10};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " constant " << c.constant);
    Canvas src(1, 1, Premultiplied(c.alpha, fg[0], fg[1], fg[2]));
    Canvas dst(1, 1, 0xFF000000u | bg[0] << 16 | bg[1] << 8 | bg[2]);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(c.constant), AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, blend));
    // How much the source covers in all. With both at 128 this is about 0.25, so the background
    // keeps about 0.75.
    double a = c.alpha / 255.0 * c.constant / 255.0;
    uint32_t out = dst.At(0, 0);
    for (int ch = 0; ch < 3; ++ch) {
      // The first division is in integers to repeat the truncation in Premultiplied; only the
      // scaling by the constant is exact. For red at 128 and 128 this is 125 * 0.502 = 62.7, and
      // with 40 * 0.748 from the background the result should be near 92.7.
      double srcPremul = (fg[ch] * c.alpha / 255) * (c.constant / 255.0);
      double want = srcPremul + bg[ch] * (1 - a);
      // Channels 0, 1 and 2 are red, green and blue, at shifts 16, 8 and 0.
      int got = static_cast<int>((out >> (16 - 8 * ch)) & 0xFF);
      EXPECT_NEAR(got, want, 1.0) << "channel " << ch;
    }
    // Blending over an opaque background must leave it opaque.
    EXPECT_NEAR(static_cast<int>(out >> 24), 255.0, 1.0);
  }
}

// Runs of every kind, in groups of four and not: opaque, clear, partly
// transparent, colours above their alpha, each against its own background;
// at full and at partial constant alpha, with and without source alpha.
TEST(Blit, AlphaBlendOfARunIsEachPixelsRoundedSourceOver) {
  // 37 is nine groups of four and one pixel more, so each row also ends in an incomplete group.
  constexpr int kWidth = 37, kHeight = 3;
  struct Case {
    uint32_t constant;
    BYTE format;
  };
  const Case cases[] = {{255, AC_SRC_ALPHA},
                        {128, AC_SRC_ALPHA},
                        {77, AC_SRC_ALPHA},
                        {1, AC_SRC_ALPHA},
                        {0, AC_SRC_ALPHA},
                        {255, 0},
                        {128, 0},
                        {0, 0}};
  // x * k / 255, rounded.
  auto scale = [](uint32_t x, uint32_t k) { return (x * k + 127) / 255; };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "constant " << c.constant << (c.format ? " source alpha" : " no source alpha"));
    Canvas src(kWidth, kHeight), dst(kWidth, kHeight);
    // A fixed seed, set again for each case, gives the same pixels on every run.
    uint32_t seed = 12345;
    // Advances the state and returns its upper 24 bits, so the top byte of the value, and with it
    // a background pixel's alpha, is 0.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Eight opaque pixels, then eight clear ones, each two whole groups of four; the rest take
        // any alpha.
        const uint32_t a = x < 8 ? 255 : x < 16 ? 0 : next() & 0xFF;
        // The clear stretch is zero in its colours too. Further right, a pixel with alpha 0 may
        // still carry colour.
        const uint32_t colour = a == 0 && x < 16 ? 0 : next() & 0xFFFFFF;
        src.At(x, y) = a << 24 | colour;  // partly premultiplied, partly not
        dst.At(x, y) = next();
      }
    // The blend overwrites the destination, so its old pixels are saved for working out the
    // expected ones.
    std::vector<uint32_t> before(dst.bits, dst.bits + kWidth * kHeight);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(c.constant), c.format};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, kWidth, kHeight, blend));
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t s = src.At(x, y), d = before[static_cast<size_t>(y) * kWidth + x];
        // The share the background keeps. Source alpha 128 under a constant of 128 scales to 64
        // and leaves 191; without AC_SRC_ALPHA the constant alone decides.
        const uint32_t keep = c.format ? 255 - scale(s >> 24, c.constant) : 255 - c.constant;
        uint32_t want = 0;
        // The alpha byte goes through the same sum as the three colours.
        for (int shift = 0; shift < 32; shift += 8) {
          const uint32_t v = scale((s >> shift) & 0xFF, c.constant) + scale((d >> shift) & 0xFF, keep);
          // A colour above its alpha can push the sum past 255; without the limit it would spill
          // into the next channel.
          want |= std::min<uint32_t>(v, 255) << shift;
        }
        ASSERT_EQ(dst.At(x, y), want) << x << "," << y << std::hex << " source " << s << " under " << d;
      }
  }
}

TEST(Blit, AlphaBlendWithoutSourceAlphaMixesByTheConstant) {
  for (int constant : {0, 51, 128, 255}) {
    Canvas src(1, 1, 0x00C86400u);  // alpha 0 is ignored without AC_SRC_ALPHA
    Canvas dst(1, 1, 0xFF2080F0u);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(constant), 0};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, blend));
    double k = constant / 255.0;
    uint32_t out = dst.At(0, 0);
    // At a constant of 51, one fifth, red should be near 200 * 0.2 + 32 * 0.8 = 65.6.
    EXPECT_NEAR((out >> 16) & 0xFF, 0xC8 * k + 0x20 * (1 - k), 1.0);
    EXPECT_NEAR((out >> 8) & 0xFF, 0x64 * k + 0x80 * (1 - k), 1.0);
    EXPECT_NEAR(out & 0xFF, 0x00 * k + 0xF0 * (1 - k), 1.0);
  }
}

TEST(Blit, AlphaBlendSaturatesColoursAboveTheirAlpha) {
  Canvas src(1, 1, 0x00FFFFFFu);  // not premultiplied: alpha 0, white
  Canvas dst(1, 1, 0xFF808080u);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, blend));
  // With alpha 0 the background is kept whole, so each colour adds up to 255 + 128 = 383 and must
  // stop at 255 instead of wrapping.
  EXPECT_EQ(dst.At(0, 0), 0xFFFFFFFFu);
}

TEST(Blit, AlphaBlendRejectsWhatWindowsRejects) {
  Canvas src(4, 4), dst(4, 4);
  BLENDFUNCTION good{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Each bad call departs from the good one in a single respect: the operation, the flags, a
  // negative destination width, a negative source height or a missing source.
  BLENDFUNCTION badOp{1, 0, 255, AC_SRC_ALPHA};
  BLENDFUNCTION badFlags{AC_SRC_OVER, 1, 255, AC_SRC_ALPHA};
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, badOp));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, badFlags));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, -4, 4, src.dc, 0, 0, 4, 4, good));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, -4, good));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 4, 4, nullptr, 0, 0, 4, 4, good));
  // A width of zero, unlike a negative one, is accepted.
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 0, 4, src.dc, 0, 0, 4, 4, good));
}

// A context with no bitmap selected must be accepted both as destination and as source.
TEST(Blit, MemoryContextWithoutBitmapDrawsNothing) {
  HDC dc = CreateCompatibleDC(nullptr);
  Canvas src(4, 4, 0xFFFFFFFFu);
  EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(src.dc, 0, 0, 4, 4, dc, 0, 0, SRCCOPY));
  // All 4 x 4 pixels are still white, so the copy from the empty context has written nothing.
  EXPECT_EQ(src.Count(0xFFFFFFFFu), 16);
  DeleteDC(dc);
}

namespace {

// Draws one sequence of operations into a context of 16x16 pixels.
using Drawing = void (*)(HDC dc, HDC green);

// Right and bottom are exclusive, as FillRect has them. The brush lives only for this call.
void FillBox(HDC dc, RECT r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Sequences that mix fills with what overwrites, reads or blends over them.
const Drawing kDrawings[] = {
    [](HDC, HDC) {},  // a new bitmap's own content
    [](HDC dc, HDC green) {
      FillBox(dc, {2, 2, 12, 12}, RGB(255, 0, 0));
      BitBlt(dc, 4, 4, 4, 4, green, 0, 0, SRCCOPY);   // inside the fill
      FillBox(dc, {10, 0, 16, 6}, RGB(0, 0, 255));    // across its corner
      BitBlt(dc, 8, 8, 20, 3, green, 0, 0, SRCCOPY);  // across its edge and the bitmap's
    },
    [](HDC dc, HDC green) {
      FillBox(dc, {0, 0, 16, 16}, RGB(9, 9, 9));
      FillBox(dc, {3, 3, 9, 9}, RGB(200, 0, 0));
      // Format 0 ignores the source's alpha, so the constant 128 mixes source and background about
      // half and half.
      BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
      AlphaBlend(dc, 1, 1, 10, 4, green, 0, 0, 10, 4, half);  // reads what lies under it
      SetPixel(dc, 12, 12, RGB(1, 2, 3));
      BitBlt(dc, 0, 10, 6, 6, dc, 2, 2, SRCCOPY);  // from the bitmap into itself
    },
    [](HDC dc, HDC green) {
      FillBox(dc, {1, 1, 15, 15}, RGB(0, 100, 0));
      IntersectClipRect(dc, 4, 0, 12, 16);
      BitBlt(dc, 0, 0, 16, 8, green, 0, 0, SRCCOPY);  // only the clip is overwritten
      // A null region takes the clip away, so the drawing below reaches the whole bitmap again.
      SelectClipRgn(dc, nullptr);
      BitBlt(dc, 2, 6, 6, 6, green, 0, 0, SRCINVERT);  // reads the destination
      SetBkMode(dc, OPAQUE);
      TextOutA(dc, 1, 2, "ab", 2);
    },
    [](HDC dc, HDC green) {
      FillBox(dc, {0, 0, 16, 16}, RGB(50, 50, 50));
      ExcludeClipRect(dc, 4, 4, 10, 9);
      FillBox(dc, {2, 2, 14, 14}, RGB(0, 0, 200));    // around the hole
      BitBlt(dc, 0, 6, 16, 2, green, 0, 0, SRCCOPY);  // through it
      BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
      AlphaBlend(dc, 3, 3, 8, 8, green, 2, 2, 8, 8, half);
      SetBkMode(dc, OPAQUE);
      TextOutA(dc, 3, 2, "ab", 2);
      SetPixel(dc, 5, 5, RGB(1, 2, 3));  // refused in the hole
      SelectClipRgn(dc, nullptr);
      BitBlt(dc, 8, 8, 3, 3, green, 0, 0, SRCCOPY);  // half in the old hole
    },
    [](HDC dc, HDC green) {
      // A window's buffer drawn as its controls are: the parent clipped by
      // its children, each child cleared with the buffer's first colour and
      // then drawn over, one column after another.
      ExcludeClipRect(dc, 2, 1, 6, 15);
      ExcludeClipRect(dc, 7, 1, 11, 15);
      ExcludeClipRect(dc, 12, 1, 16, 15);
      // What is left of the clip is rows 0 and 15 and, between them, columns 0, 1, 6 and 11.
      BitBlt(dc, 0, 0, 16, 16, green, 0, 0, SRCCOPY);
      SelectClipRgn(dc, nullptr);
      for (int left : {2, 7, 12}) {
        // Without saving and restoring, the clips would be intersected with one another, and the
        // second column would find nothing left to draw in.
        SaveDC(dc);
        IntersectClipRect(dc, left, 1, left + 4, 15);
        FillBox(dc, {left, 1, left + 4, 15}, RGB(0x40, 0x50, 0x60));
        // Leaves a hole of 2 by 3 pixels that the copy below skips, so the child's fill has to
        // show through there.
        ExcludeClipRect(dc, left + 1, 3, left + 3, 6);
        BitBlt(dc, left, 1, 4, 14, green, left, 0, SRCCOPY);
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, left, 8, "i", 1);
        RestoreDC(dc, -1);
      }
      // Exactly the hole of the first column, filled again with the colour it already has.
      FillBox(dc, {3, 3, 5, 6}, RGB(0x40, 0x50, 0x60));  // the colour already waiting there
      // Covers the upper two of the three rows of the second column's hole.
      BitBlt(dc, 8, 3, 2, 2, green, 9, 9, SRCCOPY);
    },
    [](HDC dc, HDC) {
      // Corners repeat after 13 steps, so later boxes land exactly on earlier ones and others
      // overlap in part. The largest corner is 12, which keeps the 4 by 3 boxes inside the 16
      // pixels.
      for (int i = 0; i < 40; ++i)  // many pieces cut from many fills
        FillBox(dc, {i % 13, (i * 7) % 13, i % 13 + 4, (i * 7) % 13 + 3}, RGB(i * 6, 0, 255 - i * 6));
      // Inverting reads the pixels, so the fills beneath must have taken effect by then.
      PatBlt(dc, 5, 5, 3, 3, DSTINVERT);
    },
};

}  // namespace

// A bitmap's fills are written only when needed, which must look the same as
// writing them at once: the same drawing in a section (written at once, its
// memory being the caller's) and in a compatible bitmap gives the same pixels.
TEST(Blit, DeferredFillsLookAsIfWrittenAtOnce) {
  Canvas green(20, 20, 0xFF00FF00u);
  // Gives each pixel its own value, so a copy from the wrong place is noticed.
  for (int i = 0; i < 20 * 20; ++i) green.bits[i] = 0xFF00FF00u + static_cast<uint32_t>(i);
  // Has to come before the compatible bitmaps are made. The section below starts with the same
  // colour, so the drawing that does nothing compares the two starting contents.
  zelq::SetNewBitmapFill(0xFF405060u);
  for (size_t n = 0; n < std::size(kDrawings); ++n) {
    Canvas section(16, 16, 0xFF405060u);
    kDrawings[n](section.dc, green.dc);

    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(memory, 16, 16);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    kDrawings[n](memory, green.dc);
    // One pixel is read before anything is copied out, so GetPixel on its own has to see the
    // fills. The expected value is regrouped because a COLORREF has red lowest and a pixel has it
    // at bit 16.
    const uint32_t corner = section.At(15, 15);
    EXPECT_EQ(GetPixel(memory, 15, 15), RGB(corner >> 16 & 0xFF, corner >> 8 & 0xFF, corner & 0xFF)) << "drawing " << n;
    // Starts white, unlike the drawings' own starting colour, so a pixel the copy missed would
    // stand out.
    Canvas out(16, 16, 0xFFFFFFFFu);
    BitBlt(out.dc, 0, 0, 16, 16, memory, 0, 0, SRCCOPY);
    // The old bitmap goes back into the context first, so that the tested one is no longer
    // selected when it is deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);

    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(out.At(x, y), section.At(x, y)) << "drawing " << n << " at " << x << "," << y;
  }
  // Bitmaps created after this test start out opaque black.
  zelq::SetNewBitmapFill(0xFF000000u);
}
