/*
 * Finds generated bitmaps by id or by position in kSkinImages. The id search is binary, so it
 * relies on skingen writing the array in the table's order.
 */
#include "skin/skin_images.h"

#include <algorithm>

#include "skin_data.h"

namespace zelq {

const SkinImage* FindSkinImage(uint32_t id) {
  const SkinImage* end = kSkinImages + kSkinImageCount;
  const SkinImage* it =
      std::lower_bound(kSkinImages, end, id, [](const SkinImage& img, uint32_t v) { return img.id < v; });
  return it != end && it->id == id ? it : nullptr;
}

size_t SkinImageCount() { return kSkinImageCount; }

const SkinImage* SkinImageAt(size_t i) { return i < kSkinImageCount ? &kSkinImages[i] : nullptr; }

}  // namespace zelq
