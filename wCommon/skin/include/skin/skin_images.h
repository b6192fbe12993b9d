// The skin bitmaps' pixels, drawn at build time by skingen from the skin
// table (skin_table.h). Masks are bitmaps too: grey pixels, white opaque.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zelq {

struct SkinImage {
  uint32_t id;
  int width, height;
  const uint32_t* pixels;  // top-down rows, 0x00RRGGBB
};

// The bitmap with that resource id, or null.
const SkinImage* FindSkinImage(uint32_t id);

// All bitmaps, ordered by id: SkinImageAt(i) for i below SkinImageCount(),
// null past the end.
size_t SkinImageCount();
const SkinImage* SkinImageAt(size_t i);

}  // namespace zelq
