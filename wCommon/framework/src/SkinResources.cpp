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
      std::vector<uint32_t> pixels(static_cast<size_t>(art->width) * art->height);
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = art->pixels[i] | 0xFF000000u;
      return pixels;
    };
  }
}

void RegisterSkinBitmaps(uint8_t programs, HINSTANCE module) {
  zelq::ResourceTables tables;
  AddSkinBitmaps(tables, programs);
  zelq::RegisterResources(tables, module);
}
