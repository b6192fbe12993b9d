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
    const size_t count = static_cast<size_t>(art->width) * art->height;
    image.pixels.assign(art->pixels, art->pixels + count);
    for (uint32_t& p : image.pixels) p |= 0xFF000000u;
  }
}

void RegisterSkinBitmaps(uint8_t programs, HINSTANCE module) {
  zelq::ResourceTables tables;
  AddSkinBitmaps(tables, programs);
  zelq::RegisterResources(tables, module);
}
