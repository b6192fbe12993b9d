// The parts the skin is made of: brushed panels, recesses, button faces,
// LEDs and knobs, shared by every painter so the panels match.
#pragma once
#include "canvas.h"
#include "skin/skin_table.h"

namespace zelq::art {

namespace tone {
constexpr Rgb kPanelTop = Hex(0x363a40);
constexpr Rgb kPanelBottom = Hex(0x282b30);
constexpr Rgb kDeepTop = Hex(0x24272b);  // the console behind the strips
constexpr Rgb kDeepBottom = Hex(0x1c1e22);
constexpr Rgb kBezel = Hex(0x1e2024);  // flat ground around button faces
constexpr Rgb kWell = Hex(0x111316);
constexpr Rgb kEdgeLight = Hex(0x5c626c);
constexpr Rgb kEdgeDark = Hex(0x0b0c0e);
constexpr Rgb kSilk = Hex(0xc4cad2);  // printed legends
constexpr Rgb kSilkDim = Hex(0x858c96);
constexpr Rgb kGreen = Hex(0x3fdc4c);
constexpr Rgb kYellow = Hex(0xf6d43a);
constexpr Rgb kRed = Hex(0xff3b2f);
constexpr Rgb kAmber = Hex(0xffa726);
constexpr Rgb kCyan = Hex(0x38c9ff);
constexpr Rgb kBlue = Hex(0x2f7dff);
}  // namespace tone

// Brushed metal: a top-to-bottom gradient with fine horizontal grain.
void Brushed(Canvas& c, int x, int y, int w, int h, Rgb top, Rgb bottom, uint32_t seed, float grain = 1);

// One-pixel light top and left edges, dark bottom and right edges.
void Bevel(Canvas& c, int x, int y, int w, int h, float strength = 1);

// A recess: dark floor, shadow along the top, a light lip along the bottom.
void Well(Canvas& c, float x0, float y0, float x1, float y1, float radius, Rgb floor = tone::kWell);
void RoundWell(Canvas& c, float cx, float cy, float r, Rgb floor = tone::kWell);

// A horizontal engraved line (dark over light).
void Groove(Canvas& c, int x, int y, int w);

// A round LED with its glow; level 0 dark .. 1 fully lit.
void Led(Canvas& c, float cx, float cy, float r, Rgb colour, float level);

// A push-button face filling a cell: flat bezel ground, rounded face,
// legend centred, lit in the given colour when the cell's look is on.
void ButtonCell(Canvas& c, const SkinCell& cell, Rgb lit);

// A knob with an LED ring, as one sprite cell.
struct RingLook {
  int size;          // cell width and height
  float ringRadius;  // centre line of the LED segments
  float ledRadius;   // half-thickness of a segment
  float capRadius;
  int segments;
  bool bipolar;  // lit from the centre (pan) instead of from the start
  Rgb lit;
  Rgb centre;  // the centre segment of a bipolar ring
};
// t: 0 at the start of the travel, 1 at its end.
void KnobCell(Canvas& c, int ox, int oy, const RingLook& look, float t);
// The outer radius of what KnobCell draws: its mask is this disc.
float KnobRadius(const RingLook& look);

// Position of sprite cell index (2..30 in use) along a knob's travel.
float KnobTravel(int cell);

// A mask canvas: black, with white where shapes are filled.
Canvas MaskCanvas(int w, int h);

}  // namespace zelq::art
