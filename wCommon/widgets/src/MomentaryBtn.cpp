#include "MomentaryBtn.h"

// A disabled button must not switch its function on: nothing is reported,
// so its release reports nothing either.
void MomentaryBtn::OnMouseDown(PackedPoint, uint32_t) {
  if (!IsEnabled()) return;
  held_ = true;
  if (client_) client_->MomentaryBtnChanged(true, this, ModifierWord());
}

void MomentaryBtn::OnMouseUp(uint32_t, PackedPoint) {
  if (!held_) return;
  held_ = false;
  if (!(ModifierWord() & kModSpace) && client_) client_->MomentaryBtnChanged(false, this, ModifierWord());
}

void MomentaryBtn::Draw(GraphicContext& gc) {
  gc.DrawImageByKey(image_, IsEnabled() ? StateOffset() : Sprite().disabled);
}
