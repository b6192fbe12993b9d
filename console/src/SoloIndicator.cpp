#include "SoloIndicator.h"

#include "Ticks.h"

void SoloIndicator::Setup(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetPosition(position);
  SetSize(kSize);
}

// Ticks are 64-bit, so a stamp in the future stays in the future however
// long the program runs.
void SoloIndicator::Idle() {
  const int64_t now = Ticks();
  if (now <= nextToggle_) return;
  if (active_) {
    lit_ = !lit_;
    nextToggle_ = now + (lit_ ? kLitTicks : kDarkTicks);
    Redraw();
  } else if (lit_) {
    lit_ = false;
    Redraw();
  }
}

void SoloIndicator::Draw(GraphicContext& gc) { gc.DrawImage(lit_ ? kLitImage : kDarkImage); }
