/*
 * Moves a button through its press cycle: a press shows the pressed look, dragging off and back
 * drops and restores it, and a release inside turns on to off or off to on. Each resting state is
 * directly followed by its pressed one, so ++ and -- switch the look.
 */
#include "Button.h"

void Button::OnMouseDown(PackedPoint, uint32_t) {
  if (!enabled_) return;
  inside_ = true;
  if (state_ == kBtnOn || state_ == kBtnOff) {
    ++state_;
    Redraw();
  }
}

void Button::OnMouseUp(uint32_t, PackedPoint) {
  if (enabled_ && inside_) {
    if (state_ == kBtnOnPressed)
      state_ = kBtnOff;
    else if (state_ == kBtnOffPressed)
      state_ = kBtnOn;
    Redraw();
  }
  inside_ = false;
}

void Button::OnMouseDrag(PackedPoint local, bool) {
  if (!enabled_) return;
  const bool inside =
      IsVisible() && local.x >= 0 && local.x <= Size().width && local.y >= 0 && local.y <= Size().height;
  // Acts only when the pointer crosses the edge, since a second step would flip the look back.
  if (inside == inside_) return;
  inside_ = inside;
  if (state_ == kBtnOn || state_ == kBtnOff)
    ++state_;
  else if (state_ == kBtnOnPressed || state_ == kBtnOffPressed)
    --state_;
  Redraw();
}

void Button::Place(FlyOverSink* sink, PackedPoint position, const ButtonSprite& sprite, PackedSize size) {
  SetSink(sink);
  sprite_ = sprite;
  SetSize(size);
  SetPosition(position);
}

PackedPoint Button::StateOffset() const {
  return state_ >= kBtnOn && state_ <= kBtnOffPressed ? sprite_.state[state_] : sprite_.state[kBtnOff];
}
