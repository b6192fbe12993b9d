/*
 * Checks that the skin table, the built images and the painters agree with each other and with
 * what the widgets rely on. The table tests look entries up by id and compare sizes, program bits,
 * mask ranges and cell rectangles. The art tests read pixels from the built images, and the last
 * one paints the whole skin again to compare. The tests share no mutable state, so they can run in
 * any order. The ids, offsets and cell numbers in them are literals, so a change to the table or
 * to a widget's sprite offsets has to be repeated here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "art.h"
#include "skin/skin_images.h"
#include "skin/skin_table.h"

namespace zelq {
namespace {

// The shift binds tighter than the mask, so this takes bits 16 to 23; the top byte is ignored by
// all three channel helpers.
uint32_t Red(uint32_t px) { return px >> 16 & 0xFF; }
uint32_t Green(uint32_t px) { return px >> 8 & 0xFF; }
uint32_t Blue(uint32_t px) { return px & 0xFF; }
uint32_t Pixel(const SkinImage& img, int x, int y) { return img.pixels[y * img.width + x]; }

const SkinImage& Image(uint32_t id) {
  const SkinImage* img = FindSkinImage(id);
  EXPECT_NE(img, nullptr) << id;
  return *img;
}

TEST(SkinTable, EveryEntryHasItsBitmapAtItsSize) {
  auto table = SkinTable();
  ASSERT_EQ(SkinImageCount(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const SkinEntry& e = table[i];
    const SkinImage* img = FindSkinImage(e.id);
    ASSERT_NE(img, nullptr) << e.id;
    // Comparing pointers proves that the images are stored in table order, so index i names the
    // same item in both.
    EXPECT_EQ(img, SkinImageAt(i)) << e.id;
    EXPECT_EQ(img->width, e.width) << e.id;
    EXPECT_EQ(img->height, e.height) << e.id;
    // The lookup must return the table's own element, not an equal one from elsewhere.
    EXPECT_EQ(FindSkinEntry(e.id), &e);
  }
  EXPECT_EQ(SkinImageAt(table.size()), nullptr);
  // Adding 0x10000 to 10083 gives 75619, whose low 16 bits are 10083 again. A lookup that narrowed
  // the id to 16 bits would wrongly find that bitmap.
  for (uint32_t unknown : {0u, 10012u, 10083u + 0x10000u, 10112u}) {
    EXPECT_EQ(FindSkinImage(unknown), nullptr) << unknown;
    EXPECT_EQ(FindSkinEntry(unknown), nullptr) << unknown;
  }
}

// What each program's window registers with its bitmap cache, as
// (bitmap, mask): the table holds exactly these bitmaps, for these programs.
TEST(SkinTable, HoldsWhatTheProgramsRegister) {
  // A mask of 0 means the bitmap is registered without one.
  struct Registration {
    uint16_t bitmap, mask;
  };
  std::vector<Registration> console = {
      {10079, 10080}, {10039, 0}, {10002, 10003}, {10004, 0}, {10005, 0}, {10000, 10072}, {10007, 0},
      {10025, 0},     {10026, 0}, {10027, 0},     {10028, 0}, {10001, 0}, {10006, 0},     {10008, 0},
      {10009, 0},     {10010, 0}, {10011, 0},     {10013, 0}, {10015, 0}, {10016, 10017}, {10018, 10019},
      {10020, 0},     {10029, 0}, {10030, 0},     {10031, 0}, {10032, 0}, {10033, 0},     {10034, 0},
      {10035, 0},     {10036, 0}, {10037, 0},     {10040, 0}, {10065, 0}, {10064, 0},     {10070, 0},
      {10074, 0},     {10075, 0}, {10076, 0},     {10077, 0}, {10078, 0}, {10081, 0},     {10082, 0},
      {10083, 0},     {10084, 0}, {10085, 0},     {10086, 0}, {10087, 0}, {10088, 0},     {10089, 0},
      {10090, 0},     {10091, 0}, {10096, 0},     {10097, 0}, {10094, 0}, {10111, 10003},
  };
  std::vector<Registration> timecode = {{10062, 10059}, {10063, 10060}, {10102, 10101}, {10039, 0},
                                        {10040, 0},     {10042, 0},     {10043, 0},     {10044, 0},
                                        {10045, 0},     {10048, 0},     {10061, 0}};
  // Each of the two plates is paired with all ten masks from 10049 to 10058, which adds 20
  // registrations. The plate ids repeat in the list, which does no harm because it is only
  // searched for membership.
  for (uint16_t plate : {10046, 10047})
    for (uint16_t digit = 10049; digit <= 10058; ++digit) timecode.push_back({plate, digit});

  for (auto [program, list] : {std::pair{kSkinConsole, &console}, std::pair{kSkinTimecode, &timecode}}) {
    std::vector<uint16_t> registered;
    for (const Registration& r : *list) {
      const SkinEntry* e = FindSkinEntry(r.bitmap);
      ASSERT_NE(e, nullptr) << r.bitmap;
      EXPECT_EQ(e->kind, SkinKind::kBitmap) << r.bitmap;
      // The programs field is a set of bits. Bitmaps 10039 and 10040 stand in both lists, so their
      // entries must carry both bits.
      EXPECT_TRUE(e->programs & program) << r.bitmap;
      if (r.mask) {
        EXPECT_TRUE(e->maskFirst <= r.mask && r.mask <= e->maskLast) << r.bitmap << " with " << r.mask;
        EXPECT_TRUE(FindSkinEntry(r.mask)->programs & program) << r.mask;
      }
      registered.push_back(r.bitmap);
    }
    // The reverse direction: a bitmap entry that carries this program's bit but is missing from
    // the list fails here. Masks are skipped because only the bitmap half of each registration was
    // collected.
    for (const SkinEntry& e : SkinTable()) {
      bool listed = std::find(registered.begin(), registered.end(), e.id) != registered.end();
      if (e.kind == SkinKind::kBitmap) {
        EXPECT_EQ(listed, (e.programs & program) != 0) << e.id;
      }
    }
  }
}

TEST(SkinTable, CellsLieInsideTheirBitmap) {
  for (const SkinEntry& e : SkinTable()) {
    // An entry with no columns or rows gives a product of 0 and passes.
    EXPECT_LE(e.columns * e.cellWidth, e.width) << e.id;
    EXPECT_LE(e.rows * e.cellHeight, e.height) << e.id;
    for (const SkinCell& c : e.cells) {
      EXPECT_GT(c.width, 0) << e.id << " " << c.what;
      EXPECT_GT(c.height, 0) << e.id << " " << c.what;
      EXPECT_GE(c.x, 0) << e.id << " " << c.what;
      EXPECT_GE(c.y, 0) << e.id << " " << c.what;
      // The right edge is exclusive, so a cell may end exactly at the bitmap's width.
      EXPECT_LE(c.x + c.width, e.width) << e.id << " " << c.what;
      EXPECT_LE(c.y + c.height, e.height) << e.id << " " << c.what;
    }
  }
}

// The sprite cells the widgets pick by offset, as they pick them.
TEST(SkinTable, WidgetOffsetsNameCells) {
  struct Use {
    uint32_t id;
    int x, y, w, h;
  };
  // Some offsets are not multiples of the cell width: 167 is 6 * 24 + 23. Such cells can't be
  // worked out from an even 24-pixel grid, so each use is looked up in the entry's cell list.
  const Use uses[] = {
      {10015, 120, 0, 24, 19}, {10015, 168, 19, 24, 19}, {10015, 0, 19, 24, 19},   {10015, 96, 0, 24, 19},
      {10074, 24, 19, 24, 13}, {10074, 167, 0, 24, 13},  {10074, 143, 19, 24, 13}, {10074, 72, 19, 24, 19},
      {10074, 96, 0, 24, 19},  {10083, 144, 38, 48, 19}, {10083, 48, 0, 24, 19},   {10083, 96, 19, 48, 19},
      {10016, 36, 0, 12, 9},   {10020, 48, 0, 16, 16},   {10044, 162, 17, 54, 17}, {10045, 24, 19, 24, 19},
  };
  for (const Use& u : uses) {
    const SkinEntry* e = FindSkinEntry(u.id);
    ASSERT_NE(e, nullptr);
    bool found = std::any_of(e->cells.begin(), e->cells.end(), [&](const SkinCell& c) {
      return c.x == u.x && c.y == u.y && c.width == u.w && c.height == u.h;
    });
    EXPECT_TRUE(found) << u.id << " cell at " << u.x << "," << u.y;
  }
}

TEST(SkinTable, MasksMatchTheirBitmaps) {
  std::vector<uint16_t> used;
  for (const SkinEntry& e : SkinTable()) {
    // A mask range is either absent, with both ends 0, or has both ends set.
    ASSERT_EQ(e.maskFirst == 0, e.maskLast == 0) << e.id;
    // The test on m skips entries without a mask, which would otherwise look up id 0. It also ends
    // the loop if m wraps to 0 after 65535.
    for (uint16_t m = e.maskFirst; m && m <= e.maskLast; ++m) {
      const SkinEntry* mask = FindSkinEntry(m);
      ASSERT_NE(mask, nullptr) << e.id << " mask " << m;
      EXPECT_EQ(mask->kind, SkinKind::kMask) << m;
      EXPECT_EQ(mask->width, e.width) << e.id << " mask " << m;
      EXPECT_EQ(mask->height, e.height) << e.id << " mask " << m;
      used.push_back(m);
    }
  }
  // This needs a second pass, because a mask may come before its sprite in the table and the list
  // of used masks is complete only after the first.
  for (const SkinEntry& e : SkinTable()) {
    if (e.kind != SkinKind::kMask) continue;
    EXPECT_NE(std::find(used.begin(), used.end(), e.id), used.end()) << e.id << " masks nothing";
    const SkinImage& img = Image(e.id);
    for (int i = 0; i < img.width * img.height; ++i) {
      uint32_t px = img.pixels[i];
      // ASSERT stops at the first coloured pixel, so a wrong mask gives one message rather than
      // one per pixel.
      ASSERT_TRUE(Red(px) == Green(px) && Green(px) == Blue(px)) << e.id << " is not grey at " << i;
    }
  }
}

// Every mask shapes its sprite: each cell's corners are clear, something is
// opaque and the edges are anti-aliased.
TEST(SkinTable, MasksAreClearOutsideTheirShapes) {
  for (const SkinEntry& e : SkinTable()) {
    if (e.kind != SkinKind::kMask) continue;
    const SkinImage& img = Image(e.id);
    // Entries without a mask have the range 0 to 0, which no mask id falls in. Where sprites share
    // a mask, as 10002 and 10111 share 10003, the first in table order supplies the cells.
    const SkinEntry& sprite = *std::find_if(SkinTable().begin(), SkinTable().end(), [&](const SkinEntry& s) {
      return s.maskFirst <= e.id && e.id <= s.maskLast;
    });
    std::vector<SkinCell> cells(sprite.cells.begin(), sprite.cells.end());
    for (int i = 0; cells.empty() && i < std::max(1, e.columns * e.rows); ++i) {
      int w = e.columns ? e.cellWidth : e.width, h = e.columns ? e.cellHeight : e.height;
      cells.push_back({static_cast<int16_t>(e.columns ? i % e.columns * w : 0),
                       static_cast<int16_t>(e.columns ? i / e.columns * h : 0), static_cast<int16_t>(w),
                       static_cast<int16_t>(h), CellLook::kPlain, "", ""});
    }
    for (const SkinCell& c : cells) {
      for (int x : {int{c.x}, c.x + c.width - 1})
        for (int y : {int{c.y}, c.y + c.height - 1})
          EXPECT_EQ(Pixel(img, x, y), 0u) << e.id << " corner " << x << "," << y;
    }
    int opaque = 0, partial = 0;
    for (int i = 0; i < img.width * img.height; ++i) {
      // One channel is enough, since masks are required to be grey.
      uint32_t v = Red(img.pixels[i]);
      opaque += v == 255;
      partial += v > 0 && v < 255;
    }
    EXPECT_GT(opaque, 0) << e.id;
    EXPECT_GT(partial, 0) << e.id;
  }
}

// Knob sprites drawn without a mask carry the panel behind them, so the
// cell's edge meets the panel without a seam.
TEST(SkinArt, UnmaskedKnobsCarryThePanelBehindThem) {
  struct Seat {
    uint32_t sprite;
    std::vector<uint32_t> panels;
    int x, y;
  };
  // Each seat gives the knob's top left corner on its panels. Sprite 10007 is compared with seven
  // panels, so all seven must look the same under its corners.
  const Seat seats[] = {
      {10007, {10029, 10030, 10031, 10086, 10087, 10088, 10089}, 2, 62},
      {10061, {10042}, 260, 72},
  };
  for (const Seat& s : seats) {
    const SkinEntry& e = *FindSkinEntry(s.sprite);
    const SkinImage& sprite = Image(s.sprite);
    for (uint32_t panel : s.panels) {
      const SkinImage& under = Image(panel);
      // The range and the 8 cells per row match LEDPot's kFirstCell, kLastCell and grid. Cell 30,
      // for example, lies in column 6 of row 3.
      for (int cell = 2; cell <= 30; ++cell) {
        int ox = cell % 8 * e.cellWidth, oy = cell / 8 * e.cellHeight;
        for (int x : {0, e.cellWidth - 1})
          for (int y : {0, e.cellHeight - 1})
            EXPECT_EQ(Pixel(sprite, ox + x, oy + y), Pixel(under, s.x + x, s.y + y))
                << s.sprite << " cell " << cell << " over " << panel;
      }
    }
  }
}

TEST(SkinArt, MetersLightGreenToRedFromTheBottom) {
  struct Pair {
    uint32_t lit, unlit;
  };
  // The same lit and unlit pairs as in LevelMeterMono and LevelMeterSkinny.
  for (Pair p : {Pair{10004, 10005}, Pair{10025, 10026}}) {
    const SkinImage& lit = Image(p.lit);
    const SkinImage& unlit = Image(p.unlit);
    int mid = lit.width / 2, top = -1, bottom = -1;
    for (int y = 0; y < lit.height; ++y) {
      uint32_t a = Pixel(lit, mid, y), b = Pixel(unlit, mid, y);
      EXPECT_GE(Red(a) + Green(a) + Blue(a), Red(b) + Green(b) + Blue(b)) << p.lit << " row " << y;
      // The first differing row becomes top and the last one bottom, so the two mark the extent of
      // the lit part in the middle column.
      if (a != b) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    // If the columns are identical, top is still -1, and stopping here keeps it from being used as
    // a row below.
    ASSERT_GE(top, 0) << p.lit;
    EXPECT_LT(top, 4) << p.lit;
    // On a meter 121 rows high, the lit part must reach at least row 118.
    EXPECT_GT(bottom, lit.height - 4) << p.lit;
    EXPECT_GT(Red(Pixel(lit, mid, top)), Green(Pixel(lit, mid, top))) << p.lit;
    EXPECT_GT(Green(Pixel(lit, mid, bottom)), Red(Pixel(lit, mid, bottom))) << p.lit;
  }
}

// The build's pixels are what the painters draw now, and drawing twice
// gives the same pixels.
TEST(SkinArt, GenerationIsDeterministic) {
  std::vector<art::Image> first = art::PaintSkin();
  std::vector<art::Image> second = art::PaintSkin();
  auto table = SkinTable();
  // The painted images carry no id in this comparison and are paired with entries by index, so
  // PaintSkin must return them in table order.
  ASSERT_EQ(first.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(first[i].pixels, second[i].pixels) << table[i].id;
    const SkinImage& built = Image(table[i].id);
    // Copying into a vector makes the comparison cover the pixel count as well as the values.
    std::vector<uint32_t> pixels(built.pixels, built.pixels + built.width * built.height);
    EXPECT_EQ(first[i].pixels, pixels) << table[i].id << " differs from the built skin";
  }
}

}  // namespace
}  // namespace zelq
