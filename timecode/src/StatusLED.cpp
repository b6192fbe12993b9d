/*
 * Draws a two-state lamp by shifting one strip image: the column selects the lamp, and moving the
 * strip up by kHeight shows its unlit row.
 */
#include "StatusLED.h"

namespace {
constexpr uint16_t kLampStrip = 10044;
}

StatusLED::StatusLED(Control* parent, int16_t column) : Control(parent), column_(column) {}

void StatusLED::Setup(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetPosition(position);
  SetSize({kWidth, kHeight});
}

void StatusLED::SetLit(bool lit) {
  if (lit == lit_) return;
  lit_ = lit;
  Redraw();
}

void StatusLED::Draw(GraphicContext& gc) {
  gc.DrawImageByKey(kLampStrip, {static_cast<int16_t>(-column_), lit_ ? int16_t{0} : static_cast<int16_t>(-kHeight)});
}
