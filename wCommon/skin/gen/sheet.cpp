/*
 * Composes three pictures in memory: a packed sheet of all bitmaps and two mock panels set to
 * fixed sample values. Bitmaps are fetched by id through Skin, which finds the index in
 * SkinTable() and takes the image at that index, so the image vector must have the table's order
 * and length. Small helpers choose the source rectangle for one kind of control and pass it to
 * Put, which blends it pixel by pixel. Drawing runs from back to front, since whatever is drawn
 * later covers what lies under it.
 */
#include "sheet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "font.h"
#include "skin/skin_table.h"

namespace zelq::skingen {
namespace {

using art::Canvas;
using art::Font;
using art::Hex;
using art::Image;
using art::Rgb;

// Holds a reference to the caller's vector, so it must not outlive it. An id outside the table
// yields the default-constructed image.
class Skin {
 public:
  explicit Skin(const std::vector<Image>& images) : images_(images) {}
  const Image& operator[](uint16_t id) const {
    auto table = SkinTable();
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i].id == id) return images_[i];
    return empty_;
  }

 private:
  const std::vector<Image>& images_;
  Image empty_;
};

// Draws part of an image at (dx, dy) the way the framework does: through a
// mask as premultiplied alpha, else as a plain copy; clipped to clip.
void Put(Canvas& c, const Image& img, const Image* mask, int sx, int sy, int w, int h, int dx, int dy) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int ix = sx + x, iy = sy + y;
      // Source pixels outside the image are skipped, so callers may ask for rows past its end.
      // Only img's size is tested, so a mask must be at least as large.
      if (ix < 0 || iy < 0 || ix >= img.width || iy >= img.height) continue;
      // Masks are grey, so the red byte alone gives the opacity: 0x808080 becomes 128 / 255, about
      // 0.5.
      float a = mask ? (mask->at(ix, iy) >> 16 & 0xFF) / 255.0f : 1.0f;
      c.Blend(dx + x, dy + y, Hex(img.at(ix, iy)), a);
    }
  }
}

void PutAll(Canvas& c, const Image& img, int dx, int dy, const Image* mask = nullptr) {
  Put(c, img, mask, 0, 0, img.width, img.height, dx, dy);
}

// ----- contact sheet -----------------------------------------------------

Image Checker(int w, int h) {
  Canvas c(w, h);
  // Squares of 4 by 4 pixels: (3, 0) gives 0 + 0 and is dark, (4, 0) gives 1 + 0 and is light.
  c.Each(0, 0, w, h, [](int x, int y, Rgb& d) { d = ((x / 4 + y / 4) % 2) ? Hex(0x9a9a9a) : Hex(0x6a6a6a); });
  return c.ToImage();
}

}  // namespace

Image ContactSheet(const std::vector<Image>& images) {
  Skin skin(images);
  auto table = SkinTable();
  constexpr int kWidth = 1400, kGap = 10, kCaption = 9;
  // Shelf packing, tallest first.
  struct Place {
    int x, y;
  };
  std::vector<size_t> order(table.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The stable sort keeps bitmaps of equal height in id order. The first one on a shelf is then
  // its tallest.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return table[a].height > table[b].height; });
  std::vector<Place> at(table.size());
  int x = kGap, y = kGap, shelf = 0;
  for (size_t i : order) {
    // A narrow bitmap still takes up the width of a full caption, so neighbouring captions do not
    // run into each other.
    int w = std::max<int>(table[i].width, art::TextWidth(Font::kSmall, "00000 000X000"));
    // A new shelf starts below the tallest bitmap of the last one, its caption and a gap.
    if (x + w + kGap > kWidth) x = kGap, y += shelf + kCaption + kGap, shelf = 0;
    // Indexed by table position, not by packing order, so the drawing loop below can walk the
    // table.
    at[i] = {x, y};
    x += w + kGap;
    shelf = std::max<int>(shelf, table[i].height);
  }
  int height = y + shelf + kCaption + kGap;
  Canvas c(kWidth, height, Hex(0x45484d));
  for (size_t i = 0; i < table.size(); ++i) {
    const SkinEntry& e = table[i];
    const Image& img = images[i];
    if (e.maskFirst) {
      // The checkerboard goes first so that it shows through where the mask is clear or partly
      // clear.
      PutAll(c, Checker(img.width, img.height), at[i].x, at[i].y);
      // A plate with a set of shapes (the digits) shows the fullest one.
      const Image& mask = skin[e.maskLast > e.maskFirst ? e.maskFirst + 8 : e.maskFirst];
      PutAll(c, img, at[i].x, at[i].y, &mask);
    } else {
      PutAll(c, img, at[i].x, at[i].y);
    }
    std::string label = std::to_string(e.id) + " " + std::to_string(e.width) + "X" + std::to_string(e.height);
    art::DrawText(c, Font::kSmall, at[i].x, at[i].y + e.height + 2, label,
                  e.kind == SkinKind::kMask ? Hex(0xa8c8ff) : Hex(0xe8e8e8));
  }
  return c.ToImage();
}

// ----- console preview ---------------------------------------------------

namespace {

constexpr Rgb kWhite = Hex(0xffffff), kGreen = Hex(0x00ff00), kYellow = Hex(0xffff00), kBlack = Hex(0x000000);

void Text(Canvas& c, int x, int y, const std::string& s, Rgb colour) {
  art::DrawText(c, Font::kLabel, x, y, s, colour);
}

void TextCentred(Canvas& c, int x, int y, int w, int h, const std::string& s, Rgb colour) {
  art::DrawTextCentred(c, Font::kLabel, x, y, w, h, s, colour);
}

// A sprite cell drawn the way a widget does: the image at -offset, clipped to
// the widget's rectangle.
void Cell(Canvas& c, const Image& img, const Image* mask, int ox, int oy, int w, int h, int dx, int dy) {
  Put(c, img, mask, ox, oy, w, h, dx, dy);
}

// The sheets have eight cells a row: cell 30 at size 28 starts at (6 * 28, 3 * 28) = (168, 84).
void Knob(Canvas& c, const Skin& s, uint16_t id, const Image* mask, int size, int cell, int dx, int dy) {
  Cell(c, s[id], mask, cell % 8 * size, cell / 8 * size, size, size, dx, dy);
}

void Fader(Canvas& c, const Skin& s, int x, int y, int gain, int level, int peak, bool meter, bool available,
           const std::string& db) {
  PutAll(c, s[10001], x, y);
  TextCentred(c, x + 1, y + 129, 35, 12, db, available ? kGreen : Hex(0xff0000));
  // Adding 0x4000, half of 0x8000, rounds to the nearest pixel. Gain 0x8000 puts the cap at 0,
  // gain 0 at 93, and 0x7000 moves it up 81 pixels, to 12.
  int capTop = 93 - (gain * 93 + 0x4000) / 0x8000;
  PutAll(c, s[available ? 10002 : 10111], x + 10, y + capTop, &s[10003]);
  if (meter) {
    PutAll(c, s[10005], x + 29, y + 1);
    // Level 20000 lights 20000 * 121 / 32767 = 73 rows, from row 48 down. Source and target use
    // the same row, so each segment keeps its colour; level 0 gives top 121 and no rows.
    int top = 121 - level * 121 / 32767;
    Put(c, s[10004], nullptr, 0, top, 8, 121 - top, x + 29, y + 1 + top);
    // The peak is a two-row mark. A peak of 0 puts it at row 121, below the image, where Put drops
    // both rows.
    int d = 121 - peak * 121 / 32767;
    Put(c, s[10004], nullptr, 0, d, 8, 2, x + 29, y + 1 + d);
  }
}

// Clip 1 and 2 pick the two lit lamps and other values the dark one. The meter starts at y + 14,
// three pixels below the 11-pixel lamp, and fills as in Fader but over 107 rows.
void Skinny(Canvas& c, const Skin& s, int x, int y, int level, int peak, int clip) {
  PutAll(c, s[clip == 1 ? 10027 : clip == 2 ? 10064 : 10028], x, y);
  PutAll(c, s[10026], x, y + 14);
  int top = 107 - level * 107 / 32767;
  Put(c, s[10025], nullptr, 0, top, 4, 107 - top, x, y + 14 + top);
  int d = 107 - peak * 107 / 32767;
  Put(c, s[10025], nullptr, 0, d, 4, 2, x, y + 14 + d);
}

// Cell 0 is up, 1 up pressed, 2 down and 3 down pressed. The well goes first because the mask
// leaves the corners of the face clear.
void Step(Canvas& c, const Skin& s, int x, int y, int cell) {
  PutAll(c, s[10032], x, y);
  Cell(c, s[10016], &s[10017], cell * 12, 0, 12, 9, x, y);
}

void Popup(Canvas& c, const Skin& s, int x, int y, int w, const std::string& caption) {
  // The field is cropped to w, which must stay within its 195 pixels. The arrow takes the last 14,
  // so the caption is centred in the rest: 68 pixels for a width of 82.
  Put(c, s[10040], nullptr, 0, 0, w, 12, x, y);
  TextCentred(c, x, y + 1, w - 14, 11, caption, kWhite);
  PutAll(c, s[10039], x + w - 14, y);
}

// Top and bottom are bitmap ids, trim and pan are knob cells (2 to 30), gain is 0x8000 at 0 dB,
// and level and peak run from 0 to 32767.
struct StripLook {
  uint16_t top;
  uint16_t bottom;
  const char* name;
  int trim, pan, gain, level, peak;
  bool solo, mute, boost, level4, pad, phase, available;
};

}  // namespace

Image ConsolePreview(const std::vector<Image>& images) {
  Skin s(images);
  // 127 is the 12-pixel left margin plus the 115-pixel master section, so w is 619. The height is
  // 79 + 375 + 25.
  constexpr int kStrips = 12, w = 127 + 41 * kStrips, h = 479;
  // Magenta stays visible wherever no bitmap covers the canvas.
  Canvas c(w, h, Hex(0xff00ff));
  // Console background, bottom bar.
  PutAll(c, s[10008], 0, 79);
  // At this width x is -281, so only the bar's right part falls on the canvas; the tabs later
  // cover its left end.
  PutAll(c, s[10033], w - 900, 454);
  // LCD and talkback panel.
  Put(c, s[10006], nullptr, 0, 0, w - 165, 79, 0, 0);
  Text(c, 20, 18 + 2, "ANALOG 3", kYellow);
  Text(c, 20, 27 + 4, "PAN: PAN INPUT TO BUS", kGreen);
  Text(c, 27, 36 + 6, "WITH SPACE BAR: APPLY TO ALL BUSES", kGreen);
  Text(c, 27, 45 + 8, "WITH SHIFT: APPLY TO ALL INPUTS", kGreen);
  PutAll(c, s[10010], w - 165, 0);
  const Image& tb = s[10083];
  Cell(c, tb, nullptr, 48, 19, 48, 19, w - 165 + 13, 46);  // talkback on
  Cell(c, tb, nullptr, 0, 0, 24, 19, w - 165 + 69, 46);    // link off
  Cell(c, tb, nullptr, 0, 38, 48, 19, w - 165 + 103, 46);  // listenback off
  // Master section.
  int mx = w - 115, my = 79;
  PutAll(c, s[10011], mx, my);
  Cell(c, s[10015], nullptr, 72, 0, 24, 19, mx + 52, my + 124);  // bus mute off
  PutAll(c, s[10013], mx + 1, my + 109);
  Popup(c, s, mx + 21, my + 187, 82, "MAIN 1-2");
  Fader(c, s, mx + 24, my + 216, 0x7000, 0, 0, false, true, "-1.4");
  Skinny(c, s, mx + 81, my + 217, 21000, 26000, 0);
  Skinny(c, s, mx + 91, my + 217, 30000, 32500, 1);
  Step(c, s, mx + 30, my + 360, 2);
  Step(c, s, mx + 45, my + 360, 0);

  const StripLook strips[kStrips] = {
      {10094, 10029, "ANLG 1", 5, 16, 0x8000, 20000, 24000, true, false, false, false, true, false, true},
      {10094, 10029, "ANLG 2", 12, 9, 0x6800, 15000, 22000, false, false, false, false, false, false, true},
      {10094, 10086, "ANLG 3", 20, 23, 0x5200, 26000, 30000, false, true, false, false, true, false, true},
      {10094, 10029, "ANLG 4", 30, 30, 0x2a00, 6000, 9000, false, false, false, false, false, false, true},
      {10096, 10029, "ANLG 5", 2, 2, 0x7400, 31000, 32700, false, false, true, true, false, false, true},
      {10097, 10087, "ANLG 6", 2, 16, 0x4000, 12000, 14000, false, false, false, false, false, false, true},
      {10096, 10029, "ANLG 7", 2, 12, 0x1000, 3000, 5000, false, false, true, false, false, false, true},
      {10097, 10029, "ANLG 8", 2, 20, 0x0, 0, 0, false, false, false, true, false, false, false},
      {10035, 10029, "SPDIF L", 2, 4, 0x7800, 17000, 20000, false, false, false, false, false, false, true},
      {10036, 10029, "SPDIF R", 2, 28, 0x7800, 18000, 20000, false, false, false, false, false, false, true},
      {10094, 10029, "ADAT 1", 24, 16, 0x6000, 9000, 12000, false, false, false, false, false, true, true},
      {10094, 10030, "ADAT 2", 16, 16, 0x6000, 9500, 12000, false, false, false, false, false, false, true},
  };
  for (int i = 0; i < kStrips; ++i) {
    const StripLook& st = strips[i];
    int x = 12 + 41 * i;
    // Top.
    PutAll(c, s[st.top], x, 79);
    if (st.top == 10094) {
      // The knob's own background goes under it, because mask 10072 leaves the corners of the cell
      // clear.
      Put(c, s[10094], nullptr, 4, 2, 28, 28, x + 4, 79 + 2);
      Knob(c, s, 10000, &s[10072], 28, st.trim, x + 4, 79 + 2);
      // Pad and phase share one place on the strip, so phase wins when both are set.
      if (st.phase)
        Cell(c, s[10074], nullptr, 167, 0, 24, 13, x + 6, 79 + 33);
      else
        Cell(c, s[10074], nullptr, st.pad ? 24 : 0, 0, 24, 13, x + 6, 79 + 33);
    } else if (st.top != 10036) {
      Cell(c, s[10074], nullptr, st.boost ? 96 : 120, 0, 24, 19, x + 9, 79 + 5);
      Cell(c, s[10074], nullptr, st.level4 ? 48 : 72, 0, 24, 19, x + 9, 79 + 27);
    }
    TextCentred(c, x, 79 + 58, 41, 7, st.name, kWhite);
    // Bottom.
    int y = 169;
    PutAll(c, s[st.bottom], x, y);
    Cell(c, s[10015], nullptr, st.solo ? 120 : 168, 0, 24, 19, x + 7, y + 13);
    Cell(c, s[10015], nullptr, st.mute ? 0 : 72, 0, 24, 19, x + 7, y + 35);
    // No mask here: each pan cell carries its own background.
    Knob(c, s, 10007, nullptr, 35, st.pan, x + 2, y + 62);
    // Cells 2 to 30 map to -64 to 64 with 16 as the centre: cell 9 gives -7 * 128 / 28 = -32.
    int pan = static_cast<int>(std::lround((st.pan - 16) * 128.0 / 28));
    TextCentred(c, x + 3, y + 104, 35, 10, std::to_string(pan), kGreen);
    // Gain 0 has no logarithm, so it gets -100 and reads "-INF", as do gains up to 184, which fall
    // below -90 dB. Gain 0x4000 gives -12.0.
    double db = st.gain ? 40 * std::log10(st.gain / 32768.0) : -100;
    char buf[16];
    // The two fixed texts have no conversion, so printf ignores db; "0.0" avoids a signed zero.
    std::snprintf(buf, sizeof buf, db <= -90 ? "-INF" : std::fabs(db) < 0.1 ? "0.0" : "%+.1f", db);
    Fader(c, s, x, y + 126, st.gain, st.level, st.peak, true, st.available, buf);
    Step(c, s, x + 6, y + 270, 2);
    Step(c, s, x + 20, y + 270, i == 3 ? 1 : 0);
  }
  // Scroll bar over the inputs, and the tabs with the phones marker.
  int v = kStrips, len = 41 * v;
  // With len 492 the track is 461 wide from x 27, right after the left arrow. The right arrow is
  // drawn later and covers its last column.
  Put(c, s[10034], nullptr, 0, 0, len - 31, 16, 27, 153);
  Put(c, s[10037], nullptr, 0, 0, 16, 16, 27 + 160, 153);
  Cell(c, s[10020], nullptr, 0, 0, 16, 16, 11, 153);
  Cell(c, s[10020], nullptr, 48, 0, 16, 16, 11 + len - 16, 153);
  PutAll(c, s[10076], 0, 454);
  PutAll(c, s[10079], 98, 454 + 5, &s[10080]);
  const char* buses[4] = {"BUS 1", "BUS 2", "BUS 3", "BUS 4"};
  for (int b = 0; b < 4; ++b) TextCentred(c, 18 + 106 * b, 454, 94, 20, buses[b], kBlack);
  return c.ToImage();
}

// ----- timecode preview --------------------------------------------------

namespace {

// Each field must be 0 to 99, since its tens and ones pick the masks: 23 uses 10051 and 10052. A
// selected value of -1 highlights no field.
void Digits(Canvas& c, const Skin& s, int x, int y, const int fields[4], int selected, bool drop) {
  const int lefts[4] = {16, 64, 112, 162};
  PutAll(c, s[10048], x, y);
  PutAll(c, s[10062], x + 56, y + 16, &s[10059]);
  PutAll(c, s[10062], x + 104, y + 16, &s[10059]);
  if (drop)
    PutAll(c, s[10102], x + 153, y + 18, &s[10101]);
  else
    PutAll(c, s[10062], x + 153, y + 16, &s[10059]);
  for (int f = 0; f < 4; ++f) {
    const Image& plate = s[f == selected ? 10047 : 10046];
    PutAll(c, plate, x + lefts[f], y + 16, &s[10049 + fields[f] / 10]);
    PutAll(c, plate, x + lefts[f] + 20, y + 16, &s[10049 + fields[f] % 10]);
  }
}

// Column is a pixel offset into the strip, not a lamp number.
void Lamp(Canvas& c, const Skin& s, int column, bool lit, int x, int y) {
  Put(c, s[10044], nullptr, column, lit ? 0 : 17, 54, 17, x, y);
}

}  // namespace

Image TimecodePreview(const std::vector<Image>& images) {
  Skin s(images);
  Canvas c(487, 268, Hex(0xff00ff));
  PutAll(c, s[10042], 0, 0);
  const int reader[4] = {1, 23, 45, 12}, generator[4] = {0, 59, 59, 29};
  Digits(c, s, 10, 20, reader, -1, false);
  Digits(c, s, 244, 20, generator, 1, true);
  Lamp(c, s, 0, true, 11, 74);
  Lamp(c, s, 54, true, 69, 74);
  Lamp(c, s, 108, true, 127, 74);
  Lamp(c, s, 162, false, 185, 74);
  Lamp(c, s, 0, false, 420, 74);
  // Column 5 of row 2 is cell 21 of the level ring.
  Put(c, s[10061], nullptr, 5 * 28, 2 * 28, 28, 28, 260, 72);
  Popup(c, s, 115, 117, 119, "SMPTE IN");
  Popup(c, s, 115, 141, 119, "1 SECOND");
  Popup(c, s, 115, 165, 119, "5 SECONDS");
  Put(c, s[10045], nullptr, 0, 0, 24, 19, 209, 190);
  Popup(c, s, 348, 117, 119, "SMPTE OUT");
  Put(c, s[10045], nullptr, 24, 0, 24, 19, 442, 150);
  Put(c, s[10045], nullptr, 0, 0, 24, 19, 442, 170);
  Popup(c, s, 87, 234, 195, "INTERNAL / SMPTE");
  Popup(c, s, 365, 234, 102, "30 FPS");
  return c.ToImage();
}

}  // namespace zelq::skingen
