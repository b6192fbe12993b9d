// The timecode panel: backgrounds, lamps, the display and its digits.
#include <algorithm>

#include "font.h"
#include "looks.h"
#include "studio.h"

namespace zelq::art {
namespace {

// ----- seven-segment digits ----------------------------------------------

struct Segment {
  // End points of the segment's centre line in cell coordinates; Digit slants them with Lean and
  // gives them their thickness.
  float ax, ay, bx, by;
};

// a b c d e f g, in a 19x18 digit cell.
constexpr Segment kSegments[7] = {
    {5.4f, 2.2f, 13.6f, 2.2f},  {14.6f, 3.4f, 14.6f, 7.9f}, {14.6f, 10.1f, 14.6f, 14.6f}, {5.4f, 15.8f, 13.6f, 15.8f},
    {4.4f, 10.1f, 4.4f, 14.6f}, {4.4f, 3.4f, 4.4f, 7.9f},   {5.4f, 9.0f, 13.6f, 9.0f},
};

// Lit segments of each digit, bit 0 = a.
constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Segments lean forward a little.
float Lean(float x, float y) { return x + (9 - y) * 0.12f; }

// Draws one digit with its cell's top left corner at (ox, oy). The digit indexes the table
// unchecked, so it must be 0 to 9. Lean leaves y 9 in place and moves higher points right and
// lower ones left: at y 2.2 the shift is +0.82, at 15.8 it is -0.82.
void Digit(Canvas& c, float ox, float oy, int digit, Rgb ink, float opacity, bool glow) {
  for (int s = 0; s < 7; ++s) {
    // The shift binds before the &, so this tests bit s. Digit 4 is 0x66, bits 1, 2, 5 and 6,
    // which lights b, c, f and g.
    if (!(kDigitSegments[digit] >> s & 1)) continue;
    const Segment& g = kSegments[s];
    Capsule seg(ox + Lean(g.ax, g.ay), oy + g.ay, ox + Lean(g.bx, g.by), oy + g.by, 1.15f);
    if (glow) {
      // The halo follows the same centre line with a larger radius and goes down first, so its
      // segment stays crisp on top.
      Capsule halo(ox + Lean(g.ax, g.ay), oy + g.ay, ox + Lean(g.bx, g.by), oy + g.by, 2.2f);
      c.Fill(halo, ink, 0.2f * opacity, 2.5f);
    }
    c.Fill(seg, ink, opacity);
  }
}

Image DigitMask(Studio&, const SkinEntry& e) {
  Canvas c = MaskCanvas(e.width, e.height);
  // The digit comes from the bitmap id: 10049 gives 0 and 10058 gives 9. An id outside that run
  // would index past the segment table, so DigitMask may be listed only for those ten.
  Digit(c, 0, 0, e.id - 10049, Hex(0xffffff), 1, true);
  return c.ToImage();
}

// Separators in an 8x18 cell: colon dots sit level with the digits' halves.
void Dot(Canvas& c, float ox, float oy, float x, float y, Rgb ink, float opacity) {
  c.Fill(Disc(ox + x, oy + y, 1.45f), ink, opacity);
}

// The dots lie 3.4 above and below y 9, the height of the digits' middle segment, and the lower
// one sits half a pixel left to follow their lean.
void Colon(Canvas& c, float ox, float oy, Rgb ink, float opacity) {
  Dot(c, ox, oy, 4, 5.6f, ink, opacity);
  Dot(c, ox, oy, 3.5f, 12.4f, ink, opacity);
}

Image ColonMask(Studio&, const SkinEntry& e) {
  Canvas c = MaskCanvas(e.width, e.height);
  Colon(c, 0, 0, Hex(0xffffff), 1);
  return c.ToImage();
}

// Drawn two rows lower than the colon: a dot and a comma.
Image DropFrameMask(Studio&, const SkinEntry& e) {
  Canvas c = MaskCanvas(e.width, e.height);
  // Both heights are Colon's less 2: 5.6 becomes 3.6 and 12.4 becomes 10.4. If Colon's dots move,
  // these have to move with them.
  Dot(c, 0, 0, 4, 3.6f, Hex(0xffffff), 1);
  Dot(c, 0, 0, 3.5f, 10.4f, Hex(0xffffff), 1);
  c.Fill(Capsule(4.2f, 10.6f, 2.4f, 14.2f, 0.9f), Hex(0xffffff));
  return c.ToImage();
}

Image StopMask(Studio&, const SkinEntry& e) {
  Canvas c = MaskCanvas(e.width, e.height);
  // Level with the digits' bottom segment, which runs at y 15.8.
  Dot(c, 0, 0, 3, 15.6f, Hex(0xffffff), 1);
  return c.ToImage();
}

constexpr Rgb kLedTop = Hex(0xff7048), kLedBottom = Hex(0xff2a1c);
constexpr Rgb kSelectedTop = Hex(0xffe585), kSelectedBottom = Hex(0xffb81c);

// The masks hold shapes in plain white; the digit colours are here. The rectangle overshoots the
// bitmap by a pixel on each side so that no border pixel is only partly covered.
Image Plate(const SkinEntry& e, Rgb top, Rgb bottom) {
  Canvas c(e.width, e.height);
  c.Fill(RoundRect(-1, -1, e.width + 1.0f, e.height + 1.0f, 0), Vertical(1, e.height - 1.0f, top, bottom));
  return c.ToImage();
}

Image NormalPlate(Studio&, const SkinEntry& e) { return Plate(e, kLedTop, kLedBottom); }
Image SelectedPlate(Studio&, const SkinEntry& e) { return Plate(e, kSelectedTop, kSelectedBottom); }

// ----- display -----------------------------------------------------------

// Field left edges inside the display; digits start at y 16.
constexpr int kFields[4] = {16, 64, 112, 162};
// Runs parallel to kFields: entry f is printed under field f.
constexpr const char* kFieldNames[4] = {"HRS", "MIN", "SEC", "FRM"};

Image Display(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height, Hex(0x0c0c0d));
  c.Fill(RoundRect(0.5f, 0.5f, e.width - 0.5f, e.height - 0.5f, 4), Hex(0x050505));
  c.Fill(RoundRect(2, 2, e.width - 2.0f, e.height - 2.0f, 3),
         Vertical(2, e.height - 2.0f, Hex(0x1e0d0b), Hex(0x0e0606)));
  c.Fill(RoundRect(3, 2.5f, e.width - 3.0f, 12, 2.5f), Hex(0xffd8c8), 0.035f, 3);  // glass shine
  // Unlit segments under every digit and separator.
  Rgb ghost = Hex(0x4a1710);
  for (int f = 0; f < 4; ++f) {
    // An 8 has all seven segments lit, so it serves as the ghost of any digit. The second digit
    // starts 20 further on; with its 19-pixel cell that makes the field 39 wide, the width the
    // caption is centred in.
    Digit(c, kFields[f], 16, 8, ghost, 0.55f, false);
    Digit(c, kFields[f] + 20, 16, 8, ghost, 0.55f, false);
    DrawTextCentred(c, Font::kSmall, kFields[f], 38, 39, 5, kFieldNames[f], Hex(0x7a4034));
  }
  // Each 8-pixel separator cell fits between two fields: 56 to 64 fills the gap before the second
  // field exactly, while 153 to 161 sits in the wider gap before the frames at 162.
  for (int x : {56, 104, 153}) Colon(c, x, 16, ghost, 0.55f);
  return c.ToImage();
}

// ----- lamps -------------------------------------------------------------

Image LampStrip(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height, tone::kWell);
  for (const SkinCell& cell : e.cells) {
    bool lit = cell.look == CellLook::kOn;
    // The string_view makes this compare the text; comparing the bare pointer with a literal would
    // compare addresses.
    Rgb colour = std::string_view(cell.legend) == "FREEWHEEL" ? tone::kAmber : tone::kGreen;
    // Unlit lamps are drawn too, at level 0, so the strip shows where each one is.
    Led(c, cell.x + 7.5f, cell.y + 8.5f, 3.2f, colour, lit ? 1.0f : 0.0f);
    DrawText(c, Font::kSmall, cell.x + 14, cell.y + 6, cell.legend, lit ? Hex(0xeef1f4) : Hex(0x6a717a));
  }
  return c.ToImage();
}

// ----- panel -------------------------------------------------------------

// Prints a label so that it ends at x.
void LabelLeftOf(Canvas& c, int right, int y, std::string_view text) {
  // The width must be measured in the same font that draws the text, or the right edges no longer
  // line up.
  DrawEngraved(c, Font::kLabel, right - TextWidth(Font::kLabel, text), y, text, tone::kSilk);
}

// Puts a one-pixel rim around a box w wide and 12 high: x 115, y 117, w 119 gives a well from
// (114, 116) to (235, 130).
void PopupWell(Canvas& c, int x, int y, int w) { Well(c, x - 1, y - 1, x + w + 1, y + 13, 3); }

Image TimecodePanel(const SkinEntry& e, bool level) {
  Canvas c(e.width, e.height);
  Brushed(c, 0, 0, e.width, e.height, Hex(0x383c42), Hex(0x25282d), 10042);
  Bevel(c, 0, 0, e.width, e.height);

  // Displays and lamps.
  DrawEngraved(c, Font::kLabel, 12, 8, "READER", Hex(0xe0e4ea));
  DrawEngraved(c, Font::kLabel, 246, 8, "GENERATOR", Hex(0xe0e4ea));
  Well(c, 9, 19, 239, 71, 5);
  Well(c, 243, 19, 473, 71, 5);
  Well(c, 10, 73, 240, 92, 3);
  Well(c, 419, 73, 475, 92, 3);
  if (level) {
    // LevelRing in paint_widgets.cpp copies its background from bitmap 10042 at (260, 72). Adding
    // 14 to each gives this centre, (274, 86), so the two places must move together.
    RoundWell(c, 274, 86, 14.2f);
    // The dots sit 45 degrees down to either side, about 17.8 from the centre and so outside the
    // 14.2 well.
    for (float dx : {-1.0f, 1.0f}) c.Fill(Disc(274 + dx * 12.6f, 86 + 12.6f, 1), tone::kSilkDim);
    DrawEngraved(c, Font::kLabel, 294, 83, "LEVEL", tone::kSilk);
  }

  // Reader and generator groups.
  Groove(c, 6, 101, 232);
  Groove(c, 244, 101, 236);
  c.Rect(241, 104, 1, 112, tone::kEdgeDark, 0.75f);
  c.Rect(242, 104, 1, 112, tone::kEdgeLight, 0.3f);

  // Labels beside a popup well end 5 pixels left of the x passed to PopupWell and start 2 rows
  // below its y, as with 110 and 119 against 115 and 117.
  LabelLeftOf(c, 110, 119, "SMPTE SOURCE");
  LabelLeftOf(c, 110, 143, "FREEWHEEL ADDRESS");
  LabelLeftOf(c, 110, 167, "FREEWHEEL CLOCK");
  LabelLeftOf(c, 204, 196, "STOP FREEWHEEL");
  for (int y : {117, 141, 165}) PopupWell(c, 115, y, 119);
  Well(c, 208, 189, 234, 210, 3);

  LabelLeftOf(c, 343, 119, "DESTINATION");
  LabelLeftOf(c, 437, 156, "STRIPE");
  LabelLeftOf(c, 437, 176, "REGENERATE");
  PopupWell(c, 348, 117, 119);
  Well(c, 441, 149, 467, 190, 3);

  // Clock row.
  Groove(c, 6, 223, e.width - 12);
  LabelLeftOf(c, 82, 236, "CLOCK/ADDRESS");
  LabelLeftOf(c, 360, 236, "FRAME RATE");
  PopupWell(c, 87, 234, 195);
  PopupWell(c, 365, 234, 102);
  DrawEngraved(c, Font::kSmall, e.width - 12 - TextWidth(Font::kSmall, "ZELQ AUDIO"), 256, "ZELQ AUDIO",
               tone::kSilkDim);
  return c.ToImage();
}

Image PanelWithLevel(Studio&, const SkinEntry& e) { return TimecodePanel(e, true); }
Image PanelWithoutLevel(Studio&, const SkinEntry& e) { return TimecodePanel(e, false); }

// Pairs bitmap ids with painters. Plates of different sizes can share NormalPlate because the size
// comes from the skin entry.
constexpr Painter kPainters[] = {
    {10042, PanelWithLevel}, {10043, PanelWithoutLevel}, {10044, LampStrip},   {10048, Display},
    {10046, NormalPlate},    {10047, SelectedPlate},     {10062, NormalPlate}, {10063, NormalPlate},
    {10102, NormalPlate},    {10059, ColonMask},         {10060, StopMask},    {10101, DropFrameMask},
    {10049, DigitMask},      {10050, DigitMask},         {10051, DigitMask},   {10052, DigitMask},
    {10053, DigitMask},      {10054, DigitMask},         {10055, DigitMask},   {10056, DigitMask},
    {10057, DigitMask},      {10058, DigitMask},
};

}  // namespace

std::span<const Painter> TimecodePainters() { return kPainters; }

}  // namespace zelq::art
