/*
 * Paints skin bitmaps by id and keeps each result, so a bitmap that others draw from is painted
 * once. PaintSkin asks for the whole table in table order, while painters may call Get for a
 * background, whatever its place in the table.
 */
#include "studio.h"

#include <stdexcept>
#include <string>

#include "art.h"

namespace zelq::art {
namespace {

PaintFn FindPainter(uint16_t id) {
  for (auto list : {WidgetPainters(), ConsolePainters(), TimecodePainters()})
    for (const Painter& p : list)
      if (p.id == id) return p.paint;
  return nullptr;
}

}  // namespace

const Image& Studio::Get(uint16_t id) {
  auto it = done_.find(id);
  if (it != done_.end()) return it->second;
  const SkinEntry* e = FindSkinEntry(id);
  PaintFn paint = FindPainter(id);
  if (!e || !paint) throw std::logic_error("no painter for skin bitmap " + std::to_string(id));
  // May call Get again for another bitmap. The result is stored only afterwards, so painters must
  // not depend on each other in a circle.
  Image img = paint(*this, *e);
  if (img.width != e->width || img.height != e->height)
    throw std::logic_error("skin bitmap " + std::to_string(id) + " painted at the wrong size");
  return done_.emplace(id, std::move(img)).first->second;
}

const SkinEntry& MaskedBitmap(uint16_t mask) {
  for (const SkinEntry& e : SkinTable())
    if (e.maskFirst <= mask && mask <= e.maskLast) return e;
  throw std::logic_error("skin mask " + std::to_string(mask) + " masks nothing");
}

std::vector<Image> PaintSkin() {
  Studio studio;
  std::vector<Image> out;
  for (const SkinEntry& e : SkinTable()) out.push_back(studio.Get(e.id));
  return out;
}

}  // namespace zelq::art
