// Our own pixel fonts for the legends printed on the skin: a 5-row font
// for button faces and lamps, a 7-row font for panel labels. Upper case,
// digits and a few signs; lower case prints as upper case.
#pragma once
#include <string_view>

#include "canvas.h"

namespace zelq::art {

enum class Font {
  kSmall,  // 5 rows, mostly 3 columns
  kLabel,  // 7 rows, 5 columns
};

int TextHeight(Font f);
// Width in pixels, one blank column between glyphs, none after the last.
int TextWidth(Font f, std::string_view text);
// Prints text with its top-left corner at (x, y).
void DrawText(Canvas& c, Font f, int x, int y, std::string_view text, Rgb colour, float opacity = 1);
// Prints text centred in a box.
void DrawTextCentred(Canvas& c, Font f, int x, int y, int w, int h, std::string_view text, Rgb colour,
                     float opacity = 1);
// Silk-screened text: a dark shadow below, then the text.
void DrawEngraved(Canvas& c, Font f, int x, int y, std::string_view text, Rgb colour);

}  // namespace zelq::art
