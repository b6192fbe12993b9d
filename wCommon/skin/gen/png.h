// PNG files of skin images, for review.
#pragma once
#include <string>

#include "canvas.h"

namespace zelq::skingen {

// Writes an 8-bit RGB PNG; false on failure.
bool WritePng(const art::Image& img, const std::string& path);

}  // namespace zelq::skingen
