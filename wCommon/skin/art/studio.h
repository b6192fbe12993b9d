// Where the painters meet: each bitmap id has one painter, and a painter may
// ask for another bitmap (a knob sprite copies the panel behind it).
#pragma once
#include <map>
#include <span>

#include "canvas.h"
#include "skin/skin_table.h"

namespace zelq::art {

class Studio {
 public:
  // The bitmap of a table id, painted on first request.
  const Image& Get(uint16_t id);

 private:
  std::map<uint16_t, Image> done_;
};

// The bitmap a mask is drawn with (the first, when several share it).
const SkinEntry& MaskedBitmap(uint16_t mask);

using PaintFn = Image (*)(Studio&, const SkinEntry&);

struct Painter {
  uint16_t id;
  PaintFn paint;
};

std::span<const Painter> WidgetPainters();
std::span<const Painter> ConsolePainters();
std::span<const Painter> TimecodePainters();

}  // namespace zelq::art
