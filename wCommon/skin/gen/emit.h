// Writes the skin pixels as a C++ source file for the zelq_skin library.
#pragma once
#include <string>
#include <vector>

#include "canvas.h"

namespace zelq::skingen {

// images are index-aligned with SkinTable(). The file is written beside the
// target and renamed over it, so a failed run leaves no half file behind.
bool WriteSkinSource(const std::vector<art::Image>& images, const std::string& path);

}  // namespace zelq::skingen
