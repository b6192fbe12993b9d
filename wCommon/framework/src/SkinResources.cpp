#include "SkinResources.h"

#include "skin/skin_images.h"
#include "skin/skin_table.h"

void AddSkinBitmaps(zelq::ResourceTables& tables, uint8_t programs) {
  for (const zelq::SkinEntry& entry : zelq::SkinTable()) {
    if (!(entry.programs & programs)) continue;
    const zelq::SkinImage* art = zelq::FindSkinImage(entry.id);
    if (!art) continue;
    zelq::Image& image = tables.bitmaps[entry.id];
    image.width = art->width;
    image.height = art->height;
    // Made when loaded: a program shows a part of the skin only.
    image.make = [art] {
      // Copied as they are, then made opaque in place: sized first, the
      // buffer was zeroed only to be overwritten.
      std::vector<uint32_t> pixels(art->pixels, art->pixels + static_cast<size_t>(art->width) * art->height);
      for (uint32_t& p : pixels) p |= 0xFF000000u;
      return pixels;
    };
  }
}

void RegisterSkinBitmaps(uint8_t programs, HINSTANCE module) {
  zelq::ResourceTables tables;
  AddSkinBitmaps(tables, programs);
  zelq::RegisterResources(tables, module);
}
