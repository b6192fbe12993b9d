/*
 * Reports its state to the client after a release, once Button has handled it.
 */
#include "PushBtn.h"

void PushBtn::OnMouseUp(uint32_t flags, PackedPoint windowPoint) {
  Button::OnMouseUp(flags, windowPoint);
  if (client_) client_->PushBtnChanged(State() == kBtnOn, this, ModifierWord());
}

void PushBtn::Draw(GraphicContext& gc) { gc.DrawImageByKey(image_, StateOffset()); }
