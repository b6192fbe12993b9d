// The console's panels: LCD, talkback panel, strips, master section,
// backgrounds and bus tabs.
#include <cmath>

#include "font.h"
#include "looks.h"
#include "studio.h"

namespace zelq::art {
namespace {

// ----- LCD and talkback panel ------------------------------------------

// The LCD bezel's colour by row; the talkback panel repeats it where it
// closes the bezel, so the two meet without a seam.
Rgb BezelRow(int y, int height) {
  if (y == 0) return Hex(0x50555d);
  if (y == height - 1) return Hex(0x0b0c0e);
  return Mix(Hex(0x2c2f35), Hex(0x1d2024), static_cast<float>(y) / height);
}

constexpr int kGlassTop = 8, kGlassBottom = 71;  // glass rows [8, 71)

Rgb GlassRow(int y) {
  float t = static_cast<float>(y - kGlassTop) / (kGlassBottom - kGlassTop);
  Rgb g = Mix(Hex(0x114047), Hex(0x072125), t);
  if (y % 2) g = Scale(g, 0.94f);                             // faint scan lines
  float shine = std::max(0.0f, 1 - (y - kGlassTop) / 14.0f);  // reflection at the top
  return Mix(g, Hex(0xbff6ff), 0.06f * shine);
}

Image Lcd(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  c.Each(0, 0, e.width, e.height, [&](int, int y, Rgb& d) { d = BezelRow(y, e.height); });
  c.Rect(0, 0, 1, e.height, Hex(0x50555d), 0.6f);
  // Glass, open on the right.
  RoundRect glass(8, kGlassTop, e.width + 8.0f, kGlassBottom, 3);
  c.Fill(RoundRect(7, kGlassTop - 1, e.width + 8.0f, kGlassBottom + 1, 4), Hex(0x060708));
  c.Each(0, kGlassTop, e.width, kGlassBottom - kGlassTop, [&](int x, int y, Rgb& d) {
    float cover = std::clamp(0.5f - glass.Distance(x + 0.5f, y + 0.5f), 0.0f, 1.0f);
    d = Mix(d, GlassRow(y), cover);
  });
  c.Rect(8, kGlassBottom, e.width, 1, Hex(0x3a3f46), 0.6f);
  return c.ToImage();
}

Image TalkbackPanel(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  c.Each(0, 0, 9, e.height, [&](int, int y, Rgb& d) { d = BezelRow(y, e.height); });
  c.Rect(0, kGlassTop - 1, 1, kGlassBottom - kGlassTop + 2, Hex(0x060708));  // end of the glass
  c.Rect(1, kGlassTop, 1, kGlassBottom - kGlassTop, Hex(0x000000), 0.4f);
  Brushed(c, 9, 0, e.width - 9, e.height, tone::kPanelTop, tone::kPanelBottom, 10010);
  c.Rect(8, 0, 1, e.height, Hex(0x08090a));
  Bevel(c, 9, 0, e.width - 9, e.height);

  DrawEngraved(c, Font::kLabel, 18, 9, "ZELQ", Hex(0xe0e4ea));
  DrawEngraved(c, Font::kSmall, 18 + TextWidth(Font::kLabel, "ZELQ") + 5, 11, "AUDIO", tone::kSilkDim);
  Groove(c, 14, 24, e.width - 24);
  // Recesses the three buttons sit in, and the link bracket below them.
  Well(c, 12, 45, 62, 66, 3);
  Well(c, 68, 45, 94, 66, 3);
  Well(c, 102, 45, 152, 66, 3);
  c.Rect(37, 69, 91, 1, tone::kSilkDim, 0.7f);
  c.Rect(37, 67, 1, 2, tone::kSilkDim, 0.7f);
  c.Rect(127, 67, 1, 2, tone::kSilkDim, 0.7f);
  c.Rect(81, 67, 1, 2, tone::kSilkDim, 0.7f);
  return c.ToImage();
}

// ----- strips ----------------------------------------------------------

// The channel-strip plate: brushed, with a light left and a dark right edge.
void StripPlate(Canvas& c, uint32_t seed, bool last) {
  Brushed(c, 0, 0, c.width(), c.height(), tone::kPanelTop, tone::kPanelBottom, seed);
  c.Rect(0, 0, 1, c.height(), tone::kEdgeLight, 0.45f);
  c.Rect(c.width() - 1, 0, 1, c.height(), Hex(0x0d0e10), 0.85f);
  if (last) c.Rect(c.width() - 2, 0, 1, c.height(), Hex(0x0d0e10), 0.45f);
}

// The name plate; the strip writes the input name in white over it.
void NamePlate(Canvas& c) { Well(c, 2, 54, 39, 70, 2.5f, Hex(0x101215)); }

// Recesses behind the buttons of each top layout.
void BoostAndLevelWells(Canvas& c) {
  Well(c, 8, 4, 34, 25, 3);
  Well(c, 8, 26, 34, 47, 3);
}

Image TopPlain(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  StripPlate(c, 10036, false);
  NamePlate(c);
  return c.ToImage();
}

Image TopBoostLevel(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  StripPlate(c, 10035, false);
  BoostAndLevelWells(c);
  NamePlate(c);
  return c.ToImage();
}

// Layout 3 pairs inputs: the even strip opens a bracket the odd one closes.
Image TopPair(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  StripPlate(c, e.id, false);
  BoostAndLevelWells(c);
  NamePlate(c);
  bool even = e.id == 10096;
  c.Rect(even ? 20 : 0, 50, 21, 1, tone::kSilkDim, 0.8f);
  c.Rect(20, 48, 1, 2, tone::kSilkDim, 0.8f);
  return c.ToImage();
}

Image TopTrim(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  StripPlate(c, 10094, false);
  RoundWell(c, 18, 16, 13.8f);  // behind the trim knob at (4,2)
  Well(c, 5, 32, 31, 47, 3);    // pad or phase
  NamePlate(c);
  return c.ToImage();
}

enum class Mark { kNone, kTalkback, kListenback };

// The strip bottom. Every variant is the same plate behind the pan knob at
// (2,62): the pan sprite carries a copy of it.
Image Bottom(const SkinEntry& e, bool last, Mark mark) {
  Canvas c(e.width, e.height);
  StripPlate(c, 10029, false);
  if (last) c.Rect(e.width - 2, 0, 1, e.height, Hex(0x0d0e10), 0.45f);
  c.Rect(1, 0, e.width - 2, 1, tone::kEdgeLight, 0.4f);
  Well(c, 6, 12, 32, 55, 3);                            // solo and mute
  Well(c, 3, 102.5f, 38, 115.5f, 2.5f, Hex(0x0d0f11));  // pan value
  if (mark != Mark::kNone) {
    Rgb bar = mark == Mark::kTalkback ? Hex(0xe0352b) : tone::kBlue;
    c.Fill(RoundRect(4, 117, 37, 120, 1.5f), bar, 0.35f, 2);
    c.Fill(RoundRect(4, 117.5f, 37, 119.5f, 1), bar);
  }
  return c.ToImage();
}

Image BottomPlain(Studio&, const SkinEntry& e) { return Bottom(e, false, Mark::kNone); }
Image BottomLast(Studio&, const SkinEntry& e) { return Bottom(e, true, Mark::kNone); }
Image BottomTalk(Studio&, const SkinEntry& e) { return Bottom(e, e.id == 10088, Mark::kTalkback); }
Image BottomListen(Studio&, const SkinEntry& e) { return Bottom(e, e.id == 10089, Mark::kListenback); }

// ----- console background and master section -----------------------------

Image ConsoleBackground(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  Brushed(c, 0, 0, e.width, e.height, tone::kDeepTop, tone::kDeepBottom, 10008);
  // Empty strip columns: faint slot outlines every pitch.
  for (int x = 12; x < e.width; x += 41) {
    c.Rect(x, 0, 1, e.height, tone::kEdgeLight, 0.14f);
    c.Rect(x + 40, 0, 1, e.height, Hex(0x000000), 0.3f);
  }
  // The scroll channel between strip tops (to y 74) and bottoms (from 90).
  c.Rect(0, 74, e.width, 16, Hex(0x1d1f23));
  c.Rect(0, 74, e.width, 1, Hex(0x08090a), 0.9f);
  c.Rect(0, 89, e.width, 1, tone::kEdgeLight, 0.25f);
  c.Rect(0, 0, e.width, 1, Hex(0x000000), 0.5f);
  return c.ToImage();
}

Image PanelTile(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  Brushed(c, 0, 0, e.width, e.height, tone::kPanelTop, tone::kPanelBottom, 10009);
  return c.ToImage();
}

Image Master(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  Brushed(c, 0, 0, e.width, e.height, Hex(0x383c42), Hex(0x26292e), 10011);
  Bevel(c, 0, 0, e.width, e.height);
  DrawEngraved(c, Font::kLabel, (e.width - TextWidth(Font::kLabel, "M A S T E R")) / 2, 8, "M A S T E R",
               Hex(0xe0e4ea));
  Groove(c, 8, 20, e.width - 16);
  // Badge.
  RoundWell(c, 57.5f, 62, 27);
  c.Fill(Disc(57.5f, 62, 22), Vertical(40, 84, Hex(0x3e434a), Hex(0x24272b)));
  c.Fill(Disc(57.5f, 62, 19.5f), Vertical(40, 84, Hex(0x24272b), Hex(0x3a3e45)));
  for (int i = 0; i < 3; ++i) c.Fill(Disc(57.5f, 62, 18.0f - 4 * i), Hex(0x000000), 0.12f, 1.5f);
  DrawEngraved(c, Font::kLabel, 57 - TextWidth(Font::kLabel, "ZELQ") / 2, 59, "ZELQ", Hex(0xe0e4ea));
  Groove(c, 8, 100, e.width - 16);
  DrawEngraved(c, Font::kSmall, 8, 109, "SOLO", tone::kSilkDim);
  DrawEngraved(c, Font::kSmall, 30, 131, "BUS", tone::kSilk);
  Well(c, 51, 123, 77, 144, 3);
  DrawEngraved(c, Font::kSmall, 21, 178, "OUTPUT", tone::kSilk);
  Well(c, 20, 186, 104, 200, 3);
  Groove(c, 8, 207, e.width - 16);
  Well(c, 79, 215, 97, 340, 2);
  DrawEngraved(c, Font::kSmall, 82, 343, "L", tone::kSilkDim);
  DrawEngraved(c, Font::kSmall, 91, 343, "R", tone::kSilkDim);
  return c.ToImage();
}

// ----- bottom bar and bus tabs -------------------------------------------

void Bar(Canvas& c, uint32_t seed) {
  Brushed(c, 0, 0, c.width(), c.height(), Hex(0x1f2226), Hex(0x16181b), seed, 0.8f);
  c.Rect(0, 0, c.width(), 1, Hex(0x060708));
  c.Rect(0, 1, c.width(), 1, Hex(0x000000), 0.4f);
}

Image BottomBar(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  Bar(c, 10033);
  int w = TextWidth(Font::kLabel, "ZELQ");
  int x = e.width - 12 - w - 5 - TextWidth(Font::kSmall, "AUDIO");
  DrawEngraved(c, Font::kLabel, x, 9, "ZELQ", tone::kSilkDim);
  DrawEngraved(c, Font::kSmall, x + w + 5, 11, "AUDIO", Hex(0x60666f));
  return c.ToImage();
}

// Tabs hang from the console; the selected one is lit. The bus names are
// written in black into the caption boxes, so every tab face is light.
Image Tabs(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height);
  Bar(c, 10075);
  int selected = e.id >= 10081 ? e.id - 10081 : e.id - 10075;
  for (size_t i = 0; i < e.cells.size(); ++i) {
    const SkinCell& box = e.cells[i];
    float x0 = box.x - 5.5f, x1 = box.x + box.width + 5.5f;
    bool on = static_cast<int>(i) == selected;
    Rgb top = on ? Hex(0xf6d98a) : Hex(0x9ca2aa), bottom = on ? Hex(0xdca54a) : Hex(0x767c84);
    c.Fill(RoundRect(x0 + 1, -6, x1 + 1, 23.5f, 5), Hex(0x000000), 0.5f, 2);  // shadow
    c.Fill(RoundRect(x0, -6, x1, 22.5f, 5), Hex(0x0b0c0d));
    c.Fill(RoundRect(x0 + 1, -6, x1 - 1, 21.5f, 4), Vertical(0, 21, top, bottom));
    c.Fill(RoundRect(x0 + 2, 19.5f, x1 - 2, 20.5f, 0.5f), Hex(0xffffff), on ? 0.35f : 0.18f);
    if (on) {
      c.Fill(RoundRect(x0 + 1, -6, x1 - 1, 1, 0.5f), Hex(0xfff1c0), 0.5f);  // merges into the console
    } else {
      c.Rect(static_cast<int>(x0), 0, static_cast<int>(x1 - x0) + 1, 2, Hex(0x000000), 0.45f);
    }
  }
  return c.ToImage();
}

// Headphones: a band over two ear cups.
void Phones(Canvas& c, Rgb ink) {
  Disc outer(6, 7, 5.4f), inner(6, 7, 3.9f);
  Without band(outer, inner);
  RoundRect lower(-1, 7, 13, 14, 0);
  Without arch(band, lower);
  c.Fill(arch, ink);
  c.Fill(RoundRect(0.8f, 6.2f, 4.2f, 11.6f, 1.3f), ink);
  c.Fill(RoundRect(7.8f, 6.2f, 11.2f, 11.6f, 1.3f), ink);
}

Image PhonesMarker(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height, Hex(0x1a1c1f));
  c.Fill(RoundRect(1.8f, 7.2f, 3.4f, 10.6f, 0.6f), Hex(0x5a6068));
  c.Fill(RoundRect(8.6f, 7.2f, 10.2f, 10.6f, 0.6f), Hex(0x5a6068));
  return c.ToImage();
}

Image PhonesMask(Studio&, const SkinEntry& e) {
  Canvas c = MaskCanvas(e.width, e.height);
  Phones(c, Hex(0xffffff));
  return c.ToImage();
}

// ----- talkback dialog ---------------------------------------------------

Image DialogBar(Studio&, const SkinEntry& e) {
  Canvas c(e.width, e.height, Hex(0xf0f0f0));
  Rgb col = e.id == 10090 ? Hex(0xe0352b) : tone::kBlue;
  c.Fill(RoundRect(0.5f, 0.5f, e.width - 0.5f, e.height - 0.5f, 2.5f), Scale(col, 0.6f));
  c.Fill(RoundRect(1.2f, 1.2f, e.width - 1.2f, e.height - 1.2f, 1.8f),
         Vertical(1, e.height - 1, Mix(col, Hex(0xffffff), 0.3f), col));
  return c.ToImage();
}

constexpr Painter kPainters[] = {
    {10006, Lcd},           {10010, TalkbackPanel}, {10036, TopPlain},
    {10035, TopBoostLevel}, {10096, TopPair},       {10097, TopPair},
    {10094, TopTrim},       {10029, BottomPlain},   {10031, BottomPlain},
    {10030, BottomLast},    {10086, BottomTalk},    {10088, BottomTalk},
    {10087, BottomListen},  {10089, BottomListen},  {10008, ConsoleBackground},
    {10009, PanelTile},     {10011, Master},        {10033, BottomBar},
    {10075, Tabs},          {10076, Tabs},          {10077, Tabs},
    {10078, Tabs},          {10081, Tabs},          {10082, Tabs},
    {10079, PhonesMarker},  {10080, PhonesMask},    {10090, DialogBar},
    {10091, DialogBar},
};

}  // namespace

std::span<const Painter> ConsolePainters() { return kPainters; }

}  // namespace zelq::art
