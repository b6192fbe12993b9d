#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapCache.h"
#include "CFString.h"
#include "CenteredString.h"
#include "WinGraphicContext.h"
#include "framework_test_util.h"
#include "skin/skin_images.h"
#include "zelq/gdi.h"
#include "zelq/module.h"
#include "zelq/resources.h"

namespace {

using fwtest::Rgb;
using fwtest::SurfaceDC;

// Test images outside the skin's ids.
constexpr uint16_t kImage = 60001;     // 3 x 1
constexpr uint16_t kMask = 60002;      // 3 x 1: red 0, 128, 255
constexpr uint16_t kWideMask = 60003;  // 4 x 1: does not fit kImage
constexpr uint16_t kStripes = 60004;   // 2 x 4: row r is grey 10 * (r + 1)

class DrawingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fwtest::RegisterSkinOnce();
    zelq::ResourceTables t;
    t.bitmaps[kImage] = {
        3, 1, {0xFF000000u | Rgb(200, 100, 50), 0xFF000000u | Rgb(200, 100, 50), 0xFF000000u | Rgb(200, 100, 50)}};
    t.bitmaps[kMask] = {3, 1, {0xFF000000u | Rgb(0, 0, 0), 0xFF000000u | Rgb(128, 7, 7), 0xFF000000u | Rgb(255, 0, 0)}};
    t.bitmaps[kWideMask] = {4, 1, std::vector<uint32_t>(4, 0xFF000000u)};
    std::vector<uint32_t> stripes;
    for (uint32_t r = 0; r < 4; ++r)
      for (int x = 0; x < 2; ++x) stripes.push_back(0xFF000000u | Rgb(10 * (r + 1), 10 * (r + 1), 10 * (r + 1)));
    t.bitmaps[kStripes] = {2, 4, stripes};
    zelq::RegisterResources(t);
  }

  // Top-down BGRA of a loaded image's pixel (the surface is bottom-up).
  static const uint8_t* PixelOf(const AlphaBitmap& b, int x, int y) {
    return b.Pixels() + (static_cast<size_t>(b.Height() - 1 - y) * b.Width() + x) * 4;
  }

  BitmapCacheRef cache_;
};

TEST_F(DrawingTest, MaskBecomesPremultipliedAlpha) {
  cache_->AddBitmap(kImage, kMask);
  cache_->AddBitmap(kImage, kWideMask);
  SurfaceDC target(8, 8);
  WinGraphicContext gc(target.dc());
  gc.DrawImage(ImageKey(kImage, kMask));
  gc.DrawImage(ImageKey(kImage, kWideMask));

  const AlphaBitmap& masked = *cache_->Find(ImageKey(kImage, kMask));
  ASSERT_TRUE(masked.Loaded());
  const struct {
    int x;
    uint8_t b, g, r, a;
  } cases[] = {
      {0, 0, 0, 0, 0},                                             // red 0: transparent and black
      {1, 50 * 128 / 255, 100 * 128 / 255, 200 * 128 / 255, 128},  // truncating division
      {2, 50, 100, 200, 255},                                      // red 255: unchanged
  };
  for (const auto& c : cases) {
    const uint8_t* p = PixelOf(masked, c.x, 0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{c.b, c.g, c.r, c.a})) << "x " << c.x;
  }
  // A mask of another size leaves the image opaque rather than adding it
  // onto the background.
  const AlphaBitmap& misfit = *cache_->Find(ImageKey(kImage, kWideMask));
  for (int x = 0; x < 3; ++x) {
    const uint8_t* p = PixelOf(misfit, x, 0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{50, 100, 200, 255})) << "x " << x;
  }
}

TEST_F(DrawingTest, MaskedImageBlendsOverTheBackground) {
  cache_->AddBitmap(kImage, kMask);
  SurfaceDC target(5, 3, 0xFF000000u | Rgb(40, 80, 160));
  WinGraphicContext gc(target.dc());
  gc.DrawImageByKey(ImageKey(kImage, kMask), {1, 1});
  auto near = [](uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8) {
      int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
      if (d < -1 || d > 1) return false;
    }
    return true;
  };
  // dst = src * a + dst * (255 - a) / 255, within one step.
  const uint32_t background = Rgb(40, 80, 160);
  const uint32_t half = Rgb(100 + 40 * 127 / 255, 50 + 80 * 127 / 255, 25 + 160 * 127 / 255);
  EXPECT_TRUE(near(target.Pixel(1, 1), background)) << std::hex << target.Pixel(1, 1);
  EXPECT_TRUE(near(target.Pixel(2, 1), half)) << std::hex << target.Pixel(2, 1);
  EXPECT_TRUE(near(target.Pixel(3, 1), Rgb(200, 100, 50))) << std::hex << target.Pixel(3, 1);
  EXPECT_EQ(target.Pixel(0, 1) & 0xFFFFFF, background);
  EXPECT_EQ(target.Pixel(4, 1) & 0xFFFFFF, background);
  EXPECT_EQ(target.Pixel(2, 0) & 0xFFFFFF, background);
}

TEST_F(DrawingTest, KeysFindTheirOwnRegistration) {
  cache_->AddBitmap(kImage, kMask);
  cache_->AddBitmap(kImage);
  cache_->AddBitmap(kImage);
  EXPECT_EQ(cache_->Count(), 3u);
  EXPECT_EQ(cache_->Find(kImage), cache_->Find(ImageKey(kImage, 0)));
  EXPECT_NE(cache_->Find(kImage), cache_->Find(ImageKey(kImage, kMask)));
  EXPECT_EQ(cache_->Find(kImage)->MaskId(), 0);
  EXPECT_EQ(cache_->Find(ImageKey(kImage, kWideMask)), nullptr);

  // The plain registration is copied, not blended: the masked one would
  // leave the first pixel showing the background.
  SurfaceDC target(3, 1, 0xFF000000u | Rgb(1, 2, 3));
  WinGraphicContext gc(target.dc());
  gc.DrawImage(kImage);
  EXPECT_EQ(target.Pixel(0, 0) & 0xFFFFFF, Rgb(200, 100, 50));
  // Unregistered keys draw nothing.
  target.Fill(0xFF000000u | Rgb(1, 2, 3));
  gc.DrawImage(ImageKey(kImage, kWideMask));
  gc.DrawImagePart(kStripes, {0, 0}, {{0, 0}, {0, 4}});
  EXPECT_EQ(target.Count(0xFF000000u | Rgb(1, 2, 3)), 3u);
}

TEST_F(DrawingTest, DrawImagePartCopiesRowsOnly) {
  cache_->AddBitmap(kStripes);
  const uint32_t bg = 0xFF000000u | Rgb(255, 0, 255);
  const struct {
    int16_t originY, top, bottom;
    std::vector<int> rows;  // grey level per target row 0..5, -1 for untouched
  } cases[] = {
      {0, 1, 3, {-1, 20, 30, -1, -1, -1}}, {2, 2, 6, {-1, -1, 10, 20, 30, 40}},
      {2, 0, 3, {-1, -1, 10, -1, -1, -1}},  // source rows above the image are clipped
      {0, 3, 3, {-1, -1, -1, -1, -1, -1}},  // bottom not below top
      {0, 3, 1, {-1, -1, -1, -1, -1, -1}}, {-2, 0, 6, {30, 40, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    SurfaceDC target(2, 6, bg);
    WinGraphicContext gc(target.dc());
    // The part's x values do not count.
    gc.DrawImagePart(kStripes, {0, c.originY}, {{-50, c.top}, {99, c.bottom}});
    for (int y = 0; y < 6; ++y) {
      const uint32_t want = c.rows[y] < 0 ? bg : 0xFF000000u | Rgb(c.rows[y], c.rows[y], c.rows[y]);
      EXPECT_EQ(target.Pixel(0, y), want)
          << "origin " << c.originY << " rows " << c.top << "-" << c.bottom << " y " << y;
      EXPECT_EQ(target.Pixel(1, y), want);
    }
  }
}

// Widgets pick one cell of a sprite by drawing the whole sheet at a negative
// offset into a surface the size of the cell.
TEST_F(DrawingTest, SpriteCellsAtNegativeOffsets) {
  cache_->AddBitmap(10007);         // pan ring, 8 x 4 cells of 35, plain copy
  cache_->AddBitmap(10000, 10072);  // trim ring, 8 x 4 cells of 28, blended
  const zelq::SkinImage* pan = zelq::FindSkinImage(10007);
  const zelq::SkinImage* trim = zelq::FindSkinImage(10000);
  const zelq::SkinImage* trimMask = zelq::FindSkinImage(10072);
  ASSERT_TRUE(pan && trim && trimMask);

  for (int cell : {0, 9, 16, 30, 31}) {
    const int col = cell % 8, row = cell / 8;
    SurfaceDC target(35, 35, 0xFF123456u);
    WinGraphicContext gc(target.dc());
    gc.DrawImageByKey(10007, {static_cast<int16_t>(-col * 35), static_cast<int16_t>(-row * 35)});
    for (int y = 0; y < 35; ++y)
      for (int x = 0; x < 35; ++x)
        ASSERT_EQ(target.Pixel(x, y) & 0xFFFFFF, pan->pixels[(row * 35 + y) * pan->width + col * 35 + x])
            << "pan cell " << cell << " at " << x << "," << y;
  }

  const uint32_t bg = Rgb(0, 0, 0);
  for (int cell : {2, 17, 30}) {
    const int col = cell % 8, row = cell / 8;
    SurfaceDC target(28, 28, 0xFF000000u | bg);
    WinGraphicContext gc(target.dc());
    gc.DrawImageByKey(ImageKey(10000, 10072), {static_cast<int16_t>(-col * 28), static_cast<int16_t>(-row * 28)});
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 28; ++x) {
        const size_t i = static_cast<size_t>(row * 28 + y) * trim->width + col * 28 + x;
        const uint32_t a = (trimMask->pixels[i] >> 16) & 0xFF;
        uint32_t want = 0;
        for (int shift = 0; shift < 24; shift += 8) want |= (((trim->pixels[i] >> shift) & 0xFF) * a / 255) << shift;
        ASSERT_EQ(target.Pixel(x, y) & 0xFFFFFF, want) << "trim cell " << cell << " at " << x << "," << y;
      }
  }

  // Far outside the surface on every side: nothing drawn, nothing touched.
  SurfaceDC target(28, 28, 0xFF010203u);
  WinGraphicContext gc(target.dc());
  for (PackedPoint at : {PackedPoint{-300, 0}, PackedPoint{0, -200}, PackedPoint{28, 0}, PackedPoint{0, 28},
                         PackedPoint{-32768, -32768}, PackedPoint{32767, 32767}}) {
    gc.DrawImageByKey(ImageKey(10000, 10072), at);
    gc.DrawImageByKey(10007, at);
    gc.DrawImagePart(10007, at, {{0, -32768}, {0, 32767}});
  }
  EXPECT_EQ(target.Count(0xFF010203u), 28u * 28u);
}

TEST_F(DrawingTest, CacheLivesFromFirstToLastReference) {
  // The fixture holds one reference.
  const int objectsBefore = zelq::GdiObjectCount();
  cache_->AddBitmap(kImage, kMask);
  {
    SurfaceDC target(4, 4);
    WinGraphicContext(target.dc()).DrawImage(ImageKey(kImage, kMask));
  }
  {
    BitmapCacheRef second;
    EXPECT_EQ(&*second, &*cache_);
    EXPECT_EQ(cache_->RefCount(), 2);
  }
  EXPECT_EQ(BitmapCache::Instance(), &*cache_);
  EXPECT_EQ(cache_->RefCount(), 1);
  EXPECT_GT(zelq::GdiObjectCount(), objectsBefore);
  BitmapCache::Release();
  EXPECT_EQ(BitmapCache::Instance(), nullptr);
  EXPECT_EQ(zelq::GdiObjectCount(), objectsBefore) << "surfaces freed with the cache";
  BitmapCache::Acquire();  // the fixture's reference is given back at its end
  EXPECT_EQ(BitmapCache::Instance()->Count(), 0u);
}

using DrawingDeathTest = DrawingTest;

TEST_F(DrawingDeathTest, BrokenInstallationEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(cache_->AddBitmap(59999), "skin bitmap 59999 is missing");
  EXPECT_DEATH(cache_->AddBitmap(kImage, 59998), "skin mask 59998 is missing");
  EXPECT_DEATH(
      {
        zelq::RemoveModule("msimg32.dll");
        cache_->AddBitmap(kImage);
      },
      "blending library for skin bitmap 60001 is missing");
}

// Measures every character as 5 x 11 and records the calls.
class FakeContext : public GraphicContext {
 public:
  int fitted = 0, restored = 0;
  PackedPoint drawnAt{};
  void SetDefaultFont() override {}
  PackedSize MeasureText(const CFString* text) override {
    return {static_cast<int16_t>(5 * std::string(text->Text()).size()), 11};
  }
  void FitFontToWidth(int32_t) override { ++fitted; }
  void RestoreFont() override { ++restored; }
  void DrawText(const CFString*, PackedPoint at, RGBColor, RGBColor) override { drawnAt = at; }
  void DrawImage(uint32_t) override {}
  void DrawImageByKey(uint32_t, PackedPoint) override {}
  void DrawImagePart(uint32_t, PackedPoint, PartRect) override {}
};

TEST_F(DrawingTest, CenteredStringCentresAndTruncatesTowardZero) {
  const struct {
    CenteredString::Box box;
    const char* caption;
    PackedPoint at;
    int fitted;
  } cases[] = {
      {{0, 0, 11, 60}, "Empty", {17, 0}, 0},     // (60 - 25) / 2 = 17
      {{129, 1, 141, 36}, "0.0", {11, 129}, 0},  // the fader's dB box
      {{0, 10, 20, 20}, "abc", {8, 4}, 1},       // 15 > 10: 10 + (10 - 15) / 2 = 8, not 7
      {{5, 0, 0, 10}, "ab", {0, -1}, 0},         // a box upside down: (-5 - 11) / 2 = -8
  };
  for (const auto& c : cases) {
    FakeContext gc;
    CenteredString s(c.box, c.caption);
    s.Draw(gc, {}, {});
    const int wantY = c.box.top + (c.box.bottom - c.box.top - 11) / 2;
    EXPECT_EQ(gc.drawnAt.x, c.at.x) << c.caption;
    EXPECT_EQ(gc.drawnAt.y, wantY) << c.caption;
    EXPECT_EQ(gc.fitted, c.fitted) << c.caption;
    EXPECT_EQ(gc.restored, c.fitted) << c.caption;
  }
}

TEST_F(DrawingTest, TextInTheDefaultFontAndColour) {
  SurfaceDC target(80, 20, 0xFF000000u);
  HGDIOBJ originalFont = GetCurrentObject(target.dc(), OBJ_FONT);
  CFString* text = CFString::Create("Bus 1");
  PackedSize measured;
  {
    WinGraphicContext gc(target.dc());
    gc.SetDefaultFont();
    gc.SetDefaultFont();  // a second call does not stack fonts
    measured = gc.MeasureText(text);
    gc.DrawText(text, {3, 2}, {0xFFFF, 0xFF00, 0x00FF}, {0xFFFF, 0, 0});
    // Tahoma 7 point on a 96 dpi device: a cell about 11 pixels high.
    EXPECT_GE(measured.height, 9);
    EXPECT_LE(measured.height, 13);
    EXPECT_GT(measured.width, 10);
  }
  EXPECT_EQ(GetCurrentObject(target.dc(), OBJ_FONT), originalFont);
  CFString::Release(text);
  // Only the text colour's high bytes, over what was there; nothing outside
  // the text's box.
  size_t inked = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) {
      const uint32_t p = target.Pixel(x, y) & 0xFFFFFF;
      if (!p) continue;
      ++inked;
      EXPECT_TRUE(x >= 3 && x < 3 + measured.width + 1 && y >= 2 && y < 2 + measured.height) << x << "," << y;
      // Yellow over black: red and green alike, no blue.
      EXPECT_EQ(p & 0x0000FF, 0u) << x << "," << y;
      EXPECT_EQ(p >> 16, (p >> 8) & 0xFF) << x << "," << y;
    }
  EXPECT_GT(inked, 10u);
}

}  // namespace
