// Review pictures of the skin: every bitmap on one contact sheet, and the two
// panels put together from their bitmaps the way the widgets draw them.
#pragma once
#include <vector>

#include "canvas.h"

namespace zelq::skingen {

// images are index-aligned with SkinTable().
art::Image ContactSheet(const std::vector<art::Image>& images);
art::Image ConsolePreview(const std::vector<art::Image>& images);
art::Image TimecodePreview(const std::vector<art::Image>& images);

}  // namespace zelq::skingen
