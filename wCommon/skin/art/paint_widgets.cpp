// Knobs, fader, meters, lamps, buttons, scroll bar and popup button.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "font.h"
#include "looks.h"
#include "studio.h"

namespace zelq::art {
namespace {

// TrimMask takes its disc radius from this look as well, so resizing the knob resizes its mask.
constexpr RingLook kTrimRing{28, 10.6f, 1.1f, 6.2f, 13, false, tone::kAmber, tone::kAmber};
constexpr RingLook kPanRing{35, 13.8f, 1.25f, 8.2f, 15, true, tone::kCyan, Hex(0xf4f6f8)};
constexpr RingLook kLevelRing{28, 10.6f, 1.1f, 6.2f, 13, false, Hex(0xff6a2a), Hex(0xff6a2a)};

// Where a knob sits on the panel it is drawn over (for unmasked rings).
constexpr int kPanX = 2, kPanY = 62;        // on the strip bottom
// These offsets are read positions in the finished panel bitmap. If the knob's well moves on the
// panel, they must follow, or the ring is drawn over the wrong piece of background.
constexpr int kLevelX = 260, kLevelY = 72;  // on the timecode panel

// ----- knobs -----------------------------------------------------------

Image RingSheet(Studio& s, const SkinEntry& e, const RingLook& look, uint16_t under, int ux, int uy) {
  Canvas c(e.width, e.height, tone::kWell);
  for (int cell = 0; cell < e.columns * e.rows; ++cell) {
    // Cells run left to right, then down: with 4 columns, cell 6 lands in column 2 of row 1.
    int ox = cell % e.columns * e.cellWidth, oy = cell / e.columns * e.cellHeight;
    // An id of 0 means no background, and the plain fill stays. Otherwise the studio paints the
    // panel first if needed, and the same patch of it goes under every cell, so the knob blends in
    // without a mask. The paste has to come before KnobCell, which draws on top of it.
    if (under) c.Paste(s.Get(under), ux, uy, e.cellWidth, e.cellHeight, ox, oy);
    KnobCell(c, ox, oy, look, KnobTravel(cell));
  }
  return c.ToImage();
}

// Passes no background, since bitmap 10072 masks this ring.
Image TrimRing(Studio& s, const SkinEntry& e) { return RingSheet(s, e, kTrimRing, 0, 0, 0); }
Image PanRing(Studio& s, const SkinEntry& e) { return RingSheet(s, e, kPanRing, 10029, kPanX, kPanY); }
Image LevelRing(Studio& s, const SkinEntry& e) { return RingSheet(s, e, kLevelRing, 10042, kLevelX, kLevelY); }

Image TrimMask(Studio&, const SkinEntry& e) {
  Canvas c = MaskCanvas(e.width, e.height);
  for (int cell = 0; cell < e.columns * e.rows; ++cell) {
    float cx = cell % e.columns * e.cellWidth + e.cellWidth / 2.0f;
    float cy = cell / e.columns * e.cellHeight + e.cellHeight / 2.0f;
    // The disc is 0.8 wider than the knob so that the knob's soft edge is not cut off. The grid
    // comes from the mask's own entry and has to match the ring sheet's.
    c.Fill(Disc(cx, cy, KnobRadius(kTrimRing) + 0.8f), Hex(0xffffff));
  }
  return c.ToImage();
}

// ----- fader -------------------------------------------------------------

// Cap centre line of a gain on the 93-pixel travel, as the fader places it.
int CapCentre(double db) {
  // Dividing by 40 rather than 20 gives the square root of the amplitude, which spreads the quiet
  // end over more of the travel. Full scale is 32768.
  double g = 32768.0 * std::pow(10.0, db / 40.0);
  // Adding 0x4000, half of 0x8000, rounds to the nearest pixel before the cast truncates. At 0 dB
  // this gives 93 - 93 + 17 = 17, at -20 dB 93 - 29 + 17 = 81, at -60 dB 107. The result grows
  // downwards, as canvas rows do.
  return 93 - static_cast<int>((g * 93 + 0x4000) / 0x8000) + 17;
}

Image FaderTrack(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  Brushed(c, 0, 0, e.width, e.height, Hex(0x303338), Hex(0x292c31), 10001, 0.7f);
  // Scale: 0 dB longest, then -5 ... -60 and the bottom stop.
  const double marks[] = {0, -5, -10, -20, -30, -40, -60};
  for (double db : marks) {
    int y = CapCentre(db);
    bool unity = db == 0;
    Rgb ink = unity ? Hex(0xe8ecf0) : tone::kSilkDim;
    // Both tick lengths end at x 9 (1 + 8 and 3 + 6), so the longer 0 dB mark sticks out to the
    // left only.
    c.Rect(unity ? 1 : 3, y, unity ? 8 : 6, 1, ink);
    c.Rect(unity ? 1 : 3, y + 1, unity ? 8 : 6, 1, tone::kEdgeDark, 0.5f);
  }
  // The bottom stop is zero gain, which has no finite dB value to pass to CapCentre, so its row is
  // written out: 93 - 0 + 17 = 110.
  c.Rect(3, 110, 6, 1, tone::kSilkDim, 0.6f);
  // Slot the cap rides in; its centre runs from y 17 to 110.
  Well(c, 16.5f, 10, 21.5f, 118, 2.5f, Hex(0x050607));
  // Meter well (the embedded meter covers it) and the readout box.
  Well(c, 28.5f, 0, 37.5f, 123, 1.5f, Hex(0x0b0c0e));
  Well(c, 1, 128.5f, 37, 141.5f, 2.5f, Hex(0x0c0e10));
  return c.ToImage();
}

// FaderCap and CapMask both take their outline from here, which keeps the mask in step with the
// cap. The numbers are fixed for an 18 by 34 bitmap.
RoundRect CapShape() { return RoundRect(0.5f, 0.5f, 17.5f, 33.5f, 2.5f); }

Image FaderCap(const SkinEntry& e, bool available) {
  Canvas c(e.width, e.height);
  Rgb top = available ? Hex(0x737a84) : Hex(0x45484d), bottom = available ? Hex(0x2e3237) : Hex(0x26282b);
  c.Fill(CapShape(), Hex(0x070809));
  c.Fill(RoundRect(1.5f, 1.5f, 16.5f, 32.5f, 1.8f), Vertical(1, 33, top, bottom));
  // Grip ridges above and below the index line.
  for (int y : {5, 8, 11, 22, 25, 28}) {
    // Each ridge is a dark row with a light row under it. The dark rows mirror each other about
    // the middle of the cap: 5 and 28, 8 and 25, 11 and 22 each add up to 33.
    c.Rect(2, y, 14, 1, Hex(0x000000), available ? 0.45f : 0.3f);
    c.Rect(2, y + 1, 14, 1, Hex(0xffffff), available ? 0.16f : 0.06f);
  }
  c.Rect(2, 2, 14, 1, Hex(0xffffff), available ? 0.35f : 0.12f);
  // The index line marks the position: white, or red when unavailable.
  c.Rect(1, 15, 16, 1, Hex(0x000000), 0.6f);
  // Rows 16 and 17 straddle the cap's centre at y 17, the point CapCentre places on the scale.
  c.Rect(1, 16, 16, 2, available ? Hex(0xf4f6f8) : Hex(0xd8342a));
  c.Rect(1, 18, 16, 1, Hex(0x000000), 0.6f);
  return c.ToImage();
}

Image CapOn(Studio&, const SkinEntry& e) { return FaderCap(e, true); }
Image CapOff(Studio&, const SkinEntry& e) { return FaderCap(e, false); }

Image CapMask(Studio&, const SkinEntry& e) {
  Canvas c = MaskCanvas(e.width, e.height);
  c.Fill(CapShape(), Hex(0xffffff));
  return c.ToImage();
}

// ----- meters ------------------------------------------------------------

// Segment colour by height: green, yellow above 70 %, red above 88 %.
Rgb MeterColour(float f) { return f < 0.7f ? tone::kGreen : f < 0.88f ? tone::kYellow : tone::kRed; }

// Segments of two rows and a one-row gap, counted from the bottom.
Image Meter(const SkinEntry& e, bool lit, int x0, int x1) {
  Canvas c(e.width, e.height, Hex(0x0c0d0f));
  // Lit and unlit versions share this layout, so segments match row for row when one is shown in
  // place of the other. A height of 100 gives 33 segments: the lowest on rows 98 and 97, the
  // highest on rows 2 and 1, with rows 99 and 0 left as background.
  int count = (e.height - 1) / 3;
  for (int k = 0; k < count; ++k) {
    int y = e.height - 2 - 3 * k;
    // The colour goes by the middle of the segment. With 33 segments, k = 22 gives 0.68 and is
    // green, k = 23 gives 0.71 and is yellow, k = 29 gives 0.89 and is red.
    Rgb col = MeterColour((k + 0.5f) / count);
    for (int x = x0; x < x1; ++x) {
      // Brighter down the middle of the bar.
      float mid = (x1 - x0) > 2 ? 1 - 0.25f * std::fabs((x - x0 + 0.5f) / (x1 - x0) * 2 - 1) : 1;
      // Lit columns are scaled by mid: in a bar six wide the outer columns get 0.79 and the two
      // middle ones 0.96. Unlit segments ignore it and keep a faint tint of their colour.
      Rgb seg = lit ? Scale(col, mid) : Mix(Scale(col, 0.13f), Hex(0x16181b), 0.5f);
      c.Set(x, y, seg);
      // The upper row of a lit segment is mixed with some white, which makes it look raised.
      c.Set(x, y - 1, lit ? Mix(seg, Hex(0xffffff), 0.18f) : seg);
    }
  }
  // A bar that starts right of column 0 leaves room for side borders; the skinny meters start at 0
  // and get none.
  if (x0 > 0) {
    c.Rect(0, 0, 1, e.height, Hex(0x1c1e22));
    c.Rect(e.width - 1, 0, 1, e.height, Hex(0x1c1e22));
  }
  return c.ToImage();
}

// The last argument is exclusive: the bar covers columns 1 to 6, and the border takes the first
// and last columns.
Image MonoLit(Studio&, const SkinEntry& e) { return Meter(e, true, 1, 7); }
Image MonoUnlit(Studio&, const SkinEntry& e) { return Meter(e, false, 1, 7); }
Image SkinnyLit(Studio&, const SkinEntry& e) { return Meter(e, true, 0, 4); }
Image SkinnyUnlit(Studio&, const SkinEntry& e) { return Meter(e, false, 0, 4); }

// ----- lamps -------------------------------------------------------------

Image Lamp(const SkinEntry& e, Rgb colour, float level) {
  Canvas c(e.width, e.height, Hex(0x101113));
  // Lamps no more than 4 pixels on their short side get a smaller corner radius, so they keep
  // their shape.
  float r = std::min(e.width, e.height) > 4 ? 1.4f : 1.0f;
  Rgb dark = Mix(Scale(colour, 0.2f), Hex(0x1c1d1f), 0.4f);
  // Level blends from the dark tint at 0 to the full colour at 1. The highlight that follows is
  // left out at 0, so a dark lamp shows no shine.
  c.Fill(RoundRect(0, 0, e.width, e.height, r), Mix(dark, colour, level));
  if (level > 0) c.Fill(RoundRect(0.8f, 0.8f, e.width - 0.8f, 2.5f, 0.6f), Hex(0xffffff), 0.35f);
  return c.ToImage();
}

Image ClipHot(Studio&, const SkinEntry& e) { return Lamp(e, tone::kRed, 1); }
Image ClipHeld(Studio&, const SkinEntry& e) { return Lamp(e, Hex(0xff7a1a), 1); }
Image ClipSpare(Studio&, const SkinEntry& e) { return Lamp(e, tone::kAmber, 1); }
Image ClipDark(Studio&, const SkinEntry& e) { return Lamp(e, tone::kRed, 0); }
Image SoloLit(Studio&, const SkinEntry& e) { return Lamp(e, tone::kYellow, 1); }
Image SoloDark(Studio&, const SkinEntry& e) { return Lamp(e, tone::kYellow, 0); }

// ----- buttons -----------------------------------------------------------

struct LegendColour {
  const char* legend;
  Rgb lit;
};

// The colour a button lights in, by its legend.
constexpr LegendColour kButtonColours[] = {
    {"MUTE", Hex(0xe5392e)},     {"SOLO", Hex(0xf5bb1e)},     {"BOOST", Hex(0xff8a1f)},    {"+4", Hex(0x22c6a8)},
    {"-10", Hex(0x22c6a8)},      {"PAD", Hex(0x35b6ff)},      {"\xC3\x98", Hex(0x8f7bff)}, {"LINK", Hex(0xe9edf2)},
    {"TALKBACK", Hex(0xe5392e)}, {"LISTENBACK", tone::kBlue},
};

// The match is exact, case included, and the legend must not be null because strcmp reads it. A
// legend missing from the table lights amber, so a new button works without an entry here.
Rgb LitColour(const char* legend) {
  for (const auto& lc : kButtonColours)
    if (std::strcmp(lc.legend, legend) == 0) return lc.lit;
  return tone::kAmber;
}

Image ButtonSheet(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height, tone::kBezel);
  // The colour is looked up for every cell, lit or not; the cell's own look goes to ButtonCell
  // along with it.
  for (const SkinCell& cell : e.cells) ButtonCell(c, cell, LitColour(cell.legend));
  return c.ToImage();
}

Image PlainButton(const SkinEntry& e, CellLook look) {
  Canvas c(e.width, e.height, tone::kBezel);
  // Makes up one cell that covers the whole bitmap, with empty legends, so that ButtonCell can be
  // reused. The casts are there because a braced list does not accept narrowing conversions.
  ButtonCell(c, {0, 0, static_cast<int16_t>(e.width), static_cast<int16_t>(e.height), look, "", ""}, tone::kAmber);
  return c.ToImage();
}

Image SpareOff(Studio&, const SkinEntry& e) { return PlainButton(e, CellLook::kOff); }
Image SpareOn(Studio&, const SkinEntry& e) { return PlainButton(e, CellLook::kOn); }

// Timecode button: the face never lights, its LED does.
Image SmpteButton(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height, tone::kBezel);
  for (const SkinCell& cell : e.cells) {
    // Works on a copy because the table's cells are const and only the look has to change.
    SkinCell face = cell;
    bool pressed = cell.look == CellLook::kOnPressed;
    // The lit looks are swapped for their unlit counterparts: kOn gets the kOff face with the LED
    // at full, kOnPressed gets the kOffPressed face with the LED at 0.55.
    face.look = pressed ? CellLook::kOffPressed : CellLook::kOff;
    ButtonCell(c, face, tone::kRed);
    float level = cell.look == CellLook::kOn ? 1.0f : pressed ? 0.55f : 0.0f;
    // The LED drops a pixel when pressed, so it moves with the face.
    Led(c, cell.x + cell.width / 2.0f, cell.y + cell.height / 2.0f + (pressed ? 1 : 0), 2.6f, tone::kRed, level);
  }
  return c.ToImage();
}

// ----- step buttons ------------------------------------------------------

RoundRect StepFace(const SkinCell& cell) {
  // StepSheet and StepMask share this shape. The half-pixel inset keeps the outline inside its
  // cell.
  return RoundRect(cell.x + 0.5f, cell.y + 0.5f, cell.x + cell.width - 0.5f, cell.y + cell.height - 0.5f, 2);
}

// A small triangle pointing up or down, centred at (cx, cy).
Polygon Arrow(float cx, float cy, float w, float h, bool up) {
  // Rows grow downwards, so a negative t puts the tip above the base. With h 3.5 and up set, the
  // base is at cy + 1.75 and the tip at cy - 1.75.
  float t = up ? -h / 2 : h / 2;
  return Polygon({{cx - w / 2, cy - t}, {cx + w / 2, cy - t}, {cx, cy + t}});
}

Image StepSheet(const SkinEntry& e, bool signs) {
  Canvas c(e.width, e.height, tone::kWell);
  for (size_t i = 0; i < e.cells.size(); ++i) {
    const SkinCell& cell = e.cells[i];
    // Direction depends on position alone: the first two cells step up and the rest step down.
    // Reordering the cells in the skin table would turn the arrows round.
    bool up = i < 2, pressed = cell.look == CellLook::kOffPressed;
    float y0 = cell.y + 0.5f, y1 = cell.y + cell.height - 0.5f;
    c.Fill(StepFace(cell), Hex(0x08090a));
    // A pressed face takes a darker gradient that lightens downwards, the reverse of the raised
    // one, and its symbol moves down half a pixel.
    c.Fill(RoundRect(cell.x + 1.3f, y0 + 0.8f, cell.x + cell.width - 1.3f, y1 - 0.8f, 1.5f),
           pressed ? Vertical(y0, y1, Hex(0x26292d), Hex(0x34383e)) : Vertical(y0, y1, Hex(0x5a606a), Hex(0x353940)));
    Rgb ink = pressed ? tone::kAmber : tone::kSilk;
    float cx = cell.x + cell.width / 2.0f, cy = cell.y + cell.height / 2.0f + (pressed ? 0.5f : 0);
    if (signs) {
      c.Fill(RoundRect(cx - 2.5f, cy - 0.5f, cx + 2.5f, cy + 0.5f, 0.3f), ink);
      // The upright bar over the level one makes a plus; without it the sign stays a minus.
      if (up) c.Fill(RoundRect(cx - 0.5f, cy - 2.5f, cx + 0.5f, cy + 2.5f, 0.3f), ink);
    } else {
      c.Fill(Arrow(cx, cy, 6, 3.5f, up), ink);
    }
  }
  return c.ToImage();
}

Image StepArrows(Studio&, const SkinEntry& e) { return StepSheet(e, false); }
Image StepSigns(Studio&, const SkinEntry& e) { return StepSheet(e, true); }

Image StepMask(Studio&, const SkinEntry& e) {
  Canvas c = MaskCanvas(e.width, e.height);
  // The shapes come from the cells of the bitmap this mask belongs to, found by id, not from the
  // mask's own entry. Moving a step button in the table therefore moves its mask too. MaskedBitmap
  // throws if no bitmap claims the id.
  for (const SkinCell& cell : MaskedBitmap(e.id).cells) c.Fill(StepFace(cell), Hex(0xffffff));
  return c.ToImage();
}

Image StepWell(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height, Hex(0x26292d));
  Well(c, 0, 0, e.width, e.height, 2.5f, Hex(0x0b0c0e));
  return c.ToImage();
}

// ----- scroll bar --------------------------------------------------------

// Track rows: the scroll bar is drawn over the console's scroll channel.
Rgb TrackRow(int y) {
  // Row 3 is the channel's dark upper edge, rows 4 to 11 its floor, row 12 the light lower lip;
  // other rows are the surround. The blends are scaled for rows 0 to 15: row 4 gives 0 and row 11
  // gives 1. Track, arrows and thumb all colour their background from here, so they join without a
  // seam.
  if (y == 3) return Hex(0x08090a);
  if (y >= 4 && y <= 11) return Mix(Hex(0x0c0d10), Hex(0x15171a), (y - 4) / 7.0f);
  if (y == 12) return Hex(0x3b4048);
  return Mix(Hex(0x202327), Hex(0x1b1d21), y / 15.0f);
}

Image ScrollTrack(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  c.Each(0, 0, e.width, e.height, [](int, int y, Rgb& d) { d = TrackRow(y); });
  return c.ToImage();
}

Image ScrollArrows(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  c.Each(0, 0, e.width, e.height, [](int, int y, Rgb& d) { d = TrackRow(y); });
  for (size_t i = 0; i < e.cells.size(); ++i) {
    const SkinCell& cell = e.cells[i];
    // As with the step buttons, cell order decides: the first two point left, the rest right.
    bool left = i < 2, pressed = cell.look == CellLook::kOffPressed;
    float x0 = cell.x + 1, y0 = cell.y + 1, x1 = cell.x + cell.width - 1, y1 = cell.y + cell.height - 1;
    c.Fill(RoundRect(x0, y0, x1, y1, 3), Hex(0x08090a));
    c.Fill(RoundRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 2),
           pressed ? Vertical(y0, y1, Hex(0x25282c), Hex(0x363a40)) : Vertical(y0, y1, Hex(0x5a606a), Hex(0x353940)));
    if (!pressed) c.Rect(cell.x + 3, cell.y + 2, cell.width - 6, 1, Hex(0xffffff), 0.2f);
    float cx = cell.x + cell.width / 2.0f, cy = cell.y + cell.height / 2.0f + (pressed ? 0.5f : 0);
    // Mirrors the triangle about cx. For left, d is -1, which puts the base at cx + 2 and the tip
    // at cx - 2.5.
    float d = left ? -1 : 1;
    c.Fill(Polygon({{cx - 2 * d, cy - 3.5f}, {cx - 2 * d, cy + 3.5f}, {cx + 2.5f * d, cy}}),
           pressed ? tone::kAmber : tone::kSilk);
  }
  return c.ToImage();
}

Image ScrollThumb(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  c.Each(0, 0, e.width, e.height, [](int, int y, Rgb& d) { d = TrackRow(y); });
  // A soft shadow half a pixel lower than the thumb, drawn first so that only its edge shows.
  c.Fill(RoundRect(0.5f, 1.5f, 15.5f, 14.5f, 3), Hex(0x000000), 0.5f, 1.5f);
  c.Fill(RoundRect(0.5f, 1, 15.5f, 14, 3), Hex(0x08090a));
  c.Fill(RoundRect(1.5f, 2, 14.5f, 13, 2), Vertical(2, 13, Hex(0x7a818b), Hex(0x454a52)));
  for (int x : {5, 7, 9}) {
    // Dark and light columns alternate from x 5 to 10, which centres the grip in a thumb 16 pixels
    // wide.
    c.Rect(x, 4, 1, 7, Hex(0x000000), 0.45f);
    c.Rect(x + 1, 4, 1, 7, Hex(0xffffff), 0.2f);
  }
  return c.ToImage();
}

// ----- popup button ------------------------------------------------------

constexpr Rgb kPopupGround = Hex(0x2b2e33);
// The field and the arrow are separate bitmaps that meet edge to edge, so they share the ground
// and rim colours.
constexpr Rgb kPopupRim = Hex(0x646b75);

Image PopupField(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height, kPopupGround);
  // Open on the right: the arrow closes the field wherever it ends.
  c.Fill(RoundRect(0.5f, 0.5f, e.width + 10.0f, e.height - 0.5f, 3), kPopupRim);
  // Running 10 pixels past the right edge pushes the rounded corners off the bitmap, leaving the
  // rim's top and bottom lines to reach the edge straight. PopupArrow does the same on its left.
  c.Fill(RoundRect(1.5f, 1.5f, e.width + 10.0f, e.height - 1.5f, 2),
         Vertical(1.5f, e.height - 1.5f, Hex(0x0f1114), Hex(0x1c1f24)));
  c.Rect(2, 2, e.width - 2, 1, Hex(0x000000), 0.35f);
  return c.ToImage();
}

Image PopupArrow(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height, kPopupGround);
  c.Fill(RoundRect(-10, 0.5f, e.width - 0.5f, e.height - 0.5f, 3), kPopupRim);
  c.Fill(RoundRect(-10, 1.5f, e.width - 1.5f, e.height - 1.5f, 2),
         Vertical(1.5f, e.height - 1.5f, Hex(0x565c66), Hex(0x33373d)));
  // Draws the divider between field and arrow, because the shapes above run off the left edge and
  // leave no rim there.
  c.Rect(0, 1, 1, e.height - 2, kPopupRim);
  c.Fill(Arrow(e.width / 2.0f, e.height / 2.0f + 0.3f, 6, 3.5f, false), tone::kSilk);
  return c.ToImage();
}

// An id needs a row here, or in another painter list, before the studio can paint it. Where one
// painter serves several ids, the entry supplies the size and cells.
constexpr Painter kPainters[] = {
    {10000, TrimRing},    {10072, TrimMask},    {10007, PanRing},    {10061, LevelRing},   {10001, FaderTrack},
    {10002, CapOn},       {10111, CapOff},      {10003, CapMask},    {10004, MonoLit},     {10005, MonoUnlit},
    {10025, SkinnyLit},   {10026, SkinnyUnlit}, {10027, ClipHot},    {10064, ClipHeld},    {10065, ClipSpare},
    {10028, ClipDark},    {10013, SoloLit},     {10070, SoloDark},   {10015, ButtonSheet}, {10074, ButtonSheet},
    {10083, ButtonSheet}, {10084, SpareOff},    {10085, SpareOn},    {10045, SmpteButton}, {10016, StepArrows},
    {10017, StepMask},    {10018, StepSigns},   {10019, StepMask},   {10032, StepWell},    {10020, ScrollArrows},
    {10034, ScrollTrack}, {10037, ScrollThumb}, {10040, PopupField}, {10039, PopupArrow},
};

}  // namespace

std::span<const Painter> WidgetPainters() { return kPainters; }

}  // namespace zelq::art
