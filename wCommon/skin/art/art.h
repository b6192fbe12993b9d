// Draws the skin bitmaps of the skin table procedurally. The same program
// always draws the same pixels: the only randomness is seeded noise.
#pragma once
#include <vector>

#include "canvas.h"

namespace zelq::art {

// Every bitmap of SkinTable(), in table order, each at its table size.
std::vector<Image> PaintSkin();

}  // namespace zelq::art
