/*
 * Draws the reusable parts of the skin straight onto a Canvas. Wells, lamps, buttons and knobs are
 * built in layers, from shadow or glow through a dark rim to the face and its highlights, so the
 * order of the fills creates the relief. Brushed, Bevel and Groove work on whole pixels, while the
 * other parts use fractional coordinates for soft edges. No state is kept between calls, and the
 * grain depends only on seed and position.
 */
#include "looks.h"

#include <algorithm>
#include <cmath>

#include "font.h"

namespace zelq::art {
namespace {

constexpr float kPi = 3.14159265358979f;

float Luma(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

bool IsOn(CellLook l) { return l == CellLook::kOn || l == CellLook::kOnPressed; }
bool IsPressed(CellLook l) { return l == CellLook::kOnPressed || l == CellLook::kOffPressed; }

// Point on a knob's travel: angle 0 at twelve o'clock, clockwise, in degrees.
void Polar(float cx, float cy, float r, float deg, float& x, float& y) {
  // Since y grows downward, the cosine is subtracted: 90 degrees lands right of the centre, and
  // -135 at the lower left, where a knob's travel starts.
  float a = deg * kPi / 180;
  x = cx + r * std::sin(a);
  y = cy - r * std::cos(a);
}

}  // namespace

void Brushed(Canvas& c, int x, int y, int w, int h, Rgb top, Rgb bottom, uint32_t seed, float grain) {
  c.Each(x, y, w, h, [&](int px, int py, Rgb& d) {
    // Dividing by h - 1 gives the last row exactly the bottom colour; a single row takes the top
    // colour.
    float t = h > 1 ? static_cast<float>(py - y) / (h - 1) : 0;
    Rgb base = Mix(top, bottom, t);
    // Streaks: a per-row offset plus grain smeared along the row.
    float row = (Hash01(0, py, seed) - 0.5f) * 0.016f;
    float smear = 0;
    // Averages seven samples along the row, with px halved so that neighbours share values. At
    // grain 1 the row offset, smear and fine noise add up to at most about 0.029 either way, some
    // 7 steps of 255.
    for (int k = -3; k <= 3; ++k) smear += Hash01((px + k) / 2, py, seed + 1);
    smear = (smear / 7 - 0.5f) * 0.03f + (Hash01(px, py, seed + 2) - 0.5f) * 0.012f;
    float v = (row + smear) * grain;
    // Replaces the pixel instead of blending, so a panel must be brushed before anything is drawn
    // on it. The equal offset on all channels keeps the grain colourless.
    d = {base.r + v, base.g + v, base.b + v};
  });
}

void Bevel(Canvas& c, int x, int y, int w, int h, float strength) {
  c.Rect(x, y, w, 1, tone::kEdgeLight, 0.55f * strength);
  c.Rect(x, y, 1, h, tone::kEdgeLight, 0.35f * strength);
  // The dark edges come last and so cover the light ones where they meet at the top right and
  // bottom left corners.
  c.Rect(x, y + h - 1, w, 1, tone::kEdgeDark, 0.7f * strength);
  c.Rect(x + w - 1, y, 1, h, tone::kEdgeDark, 0.6f * strength);
}

void Well(Canvas& c, float x0, float y0, float x1, float y1, float radius, Rgb floor) {
  c.Fill(RoundRect(x0, y0 + 0.6f, x1, y1 + 0.6f, radius), Hex(0x62686f), 0.35f);  // lip
  c.Fill(RoundRect(x0, y0, x1, y1, radius), tone::kEdgeDark, 0.9f);
  // The floor is inset 1.2 at the top but 0.4 at the bottom, leaving more of the dark shape
  // showing above as a shadow.
  c.Fill(RoundRect(x0 + 0.6f, y0 + 1.2f, x1 - 0.6f, y1 - 0.4f, std::max(0.0f, radius - 0.6f)), floor);
}

void RoundWell(Canvas& c, float cx, float cy, float r, Rgb floor) {
  c.Fill(Disc(cx, cy + 0.6f, r), Hex(0x62686f), 0.3f);
  c.Fill(Disc(cx, cy, r), tone::kEdgeDark, 0.9f);
  c.Fill(Disc(cx, cy + 0.5f, r - 0.8f), floor);
}

void Groove(Canvas& c, int x, int y, int w) {
  c.Rect(x, y, w, 1, tone::kEdgeDark, 0.75f);
  c.Rect(x, y + 1, w, 1, tone::kEdgeLight, 0.3f);
}

void Led(Canvas& c, float cx, float cy, float r, Rgb colour, float level) {
  Rgb dark = Mix(Scale(colour, 0.18f), Hex(0x202224), 0.35f);
  c.Fill(Disc(cx, cy, r + 0.7f), tone::kEdgeDark, 0.85f);
  // The halo goes down before the lens, which covers its middle.
  if (level > 0) c.Fill(Disc(cx, cy, r + 2.5f), colour, 0.28f * level, 3);
  c.Fill(Disc(cx, cy, r), Mix(dark, colour, level));
  c.Fill(Disc(cx - r * 0.3f, cy - r * 0.35f, r * 0.45f), Hex(0xffffff), 0.15f + 0.45f * level, 1.5f);
}

void ButtonCell(Canvas& c, const SkinCell& cell, Rgb lit) {
  float x0 = cell.x, y0 = cell.y, x1 = cell.x + cell.width, y1 = cell.y + cell.height;
  c.Rect(cell.x, cell.y, cell.width, cell.height, tone::kBezel);
  bool on = IsOn(cell.look), pressed = IsPressed(cell.look), disabled = cell.look == CellLook::kDisabled;

  Rgb top, bottom, legend;
  if (disabled) {
    top = Hex(0x2c2f33), bottom = Hex(0x26282c), legend = Hex(0x565c64);
  } else if (on) {
    top = Mix(lit, Hex(0xffffff), 0.28f), bottom = Scale(lit, 0.72f);
    // Keeps the legend readable on any lit colour: tone::kYellow has a luma of about 0.80 and gets
    // dark text, tone::kBlue about 0.45 and gets white.
    legend = Luma(lit) > 0.5f ? Hex(0x17130c) : Hex(0xffffff);
  } else {
    top = Hex(0x50555e), bottom = Hex(0x34383e), legend = tone::kSilk;
  }
  if (pressed) {
    // Reversing the gradient makes the face look pushed in; the legend below also moves down a
    // pixel.
    std::swap(top, bottom);
    top = Scale(top, 0.82f), bottom = Scale(bottom, 0.9f);
  }

  RoundRect rim(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 3);
  RoundRect face(x0 + 2, y0 + 2, x1 - 2, y1 - 2, 2);
  // The shape is inset by 1 and its soft edge reaches 1.25 further out, so no pixel centre outside
  // the cell is touched. Neighbouring sprite cells stay unchanged.
  if (on && !disabled) c.Fill(RoundRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 3), lit, 0.25f, 2.5f);  // glow
  c.Fill(rim, Hex(0x08090a));
  c.Fill(face, Vertical(y0 + 2, y1 - 2, top, bottom));
  if (!pressed && !disabled)
    c.Fill(RoundRect(x0 + 2.5f, y0 + 2, x1 - 2.5f, y0 + 3, 0.5f), Hex(0xffffff), on ? 0.45f : 0.22f);
  if (pressed) c.Fill(RoundRect(x0 + 2, y0 + 2, x1 - 2, y0 + 3.2f, 0.5f), Hex(0x000000), 0.35f);

  int shift = pressed ? 1 : 0;
  DrawTextCentred(c, Font::kSmall, cell.x, cell.y + shift, cell.width, cell.height, cell.legend, legend);
}

// Cell 2 gives 0, cell 16 gives 0.5 and cell 30 gives 1; cells outside that range are clamped.
float KnobTravel(int cell) { return std::clamp((cell - 2) / 28.0f, 0.0f, 1.0f); }

float KnobRadius(const RingLook& look) { return look.ringRadius + look.ledRadius + 1.2f; }

void KnobCell(Canvas& c, int ox, int oy, const RingLook& look, float t) {
  float cx = ox + look.size / 2.0f, cy = oy + look.size / 2.0f;
  constexpr float kSweep = 135;  // degrees either side of twelve o'clock
  float pos = -kSweep + 2 * kSweep * t;
  float share = 2 * kSweep / look.segments;  // degrees per segment

  // The ring sits in a dark round recess.
  RoundWell(c, cx, cy, KnobRadius(look));

  // Lit span in degrees: from the start (or the centre) to the position.
  float from = look.bipolar ? std::min(0.0f, pos) : -kSweep;
  float to = look.bipolar ? std::max(0.0f, pos) : pos;
  for (int i = 0; i < look.segments; ++i) {
    float a = -kSweep + share * (i + 0.5f);
    float lo = a - share / 2, hi = a + share / 2;
    // The share of this segment that the lit span covers. With 15 segments of 18 degrees and t =
    // 0.5 on a ring that is not bipolar, segment 7 spans -9 to 9 and is half lit, those before it
    // fully and those after it not at all.
    float lit = std::clamp((std::min(hi, to) - std::max(lo, from)) / share, 0.0f, 1.0f);
    Rgb colour = look.lit;
    // This segment straddles twelve o'clock only when the count is odd.
    bool centre = look.bipolar && i == look.segments / 2;
    if (centre) {
      colour = look.centre;
      lit = std::fabs(pos) < share / 2 ? 1.0f : 0.4f;  // the centre is always marked
    }
    float ax, ay, bx, by;
    // Each segment's centre line spans 24% of its share, which leaves gaps between the lamps.
    Polar(cx, cy, look.ringRadius, a - share * 0.12f, ax, ay);
    Polar(cx, cy, look.ringRadius, a + share * 0.12f, bx, by);
    Rgb dark = Mix(Scale(colour, 0.22f), Hex(0x1a1c1f), 0.4f);
    if (lit > 0) c.Fill(Capsule(ax, ay, bx, by, look.ledRadius + 1.2f), colour, 0.3f * lit, 2);
    c.Fill(Capsule(ax, ay, bx, by, look.ledRadius), Mix(dark, colour, lit));
  }

  // The cap with its pointer.
  float r = look.capRadius;
  c.Fill(Disc(cx + 0.4f, cy + 1.0f, r + 0.8f), Hex(0x000000), 0.55f, 2);
  c.Fill(Disc(cx, cy, r + 0.6f), Hex(0x0a0b0c));
  c.Fill(Disc(cx, cy, r), Vertical(cy - r, cy + r, Hex(0x6a707a), Hex(0x2b2e33)));
  // The inner disc runs from dark to light, against the cap around it, so the top looks dished.
  c.Fill(Disc(cx, cy, r * 0.78f), Vertical(cy - r, cy + r, Hex(0x3d4148), Hex(0x4b5058)));
  float px0, py0, px1, py1;
  // The pointer uses the same angle as the end of the lit span, so the two agree.
  Polar(cx, cy, r * 0.25f, pos, px0, py0);
  Polar(cx, cy, r * 0.92f, pos, px1, py1);
  c.Fill(Capsule(px0, py0, px1, py1, 0.8f), Hex(0xf2f4f6));
}

Canvas MaskCanvas(int w, int h) { return Canvas(w, h, Hex(0x000000)); }

}  // namespace zelq::art
