// The generated pixel data (see skingen).
#pragma once
#include <cstddef>

#include "skin/skin_images.h"

namespace zelq {

// Every skin bitmap, ordered by id.
extern const SkinImage kSkinImages[];
extern const size_t kSkinImageCount;

}  // namespace zelq
