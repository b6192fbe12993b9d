/*
 * An arrow of the scroll bar: a press steps the owner at once, and timed repeats step it again
 * while held.
 */
#include "ScrollBtn.h"

#include "ScrollBar.h"
#include "Ticks.h"

namespace {

constexpr uint32_t kArrows = 10020;

}  // namespace

ScrollBtn::ScrollBtn(Control* parent, ScrollBar* owner, bool back) : Button(parent), owner_(owner), back_(back) {
  SetFlyOverText(2, ScrollBar::kHelpText);
  SetSize(kSize);
}

void ScrollBtn::OnMouseDown(PackedPoint local, uint32_t flags) {
  // An inactive arrow ignores the press before Button sees it, so it does not look pressed either.
  if (!active_) return;
  Button::OnMouseDown(local, flags);
  nextRepeat_ = Ticks() + kFirstRepeatTicks;
  owner_->Step(back_);
}

void ScrollBtn::OnMouseDrag(PackedPoint local, bool repeat) {
  if (!active_) return;
  Button::OnMouseDrag(local, repeat);
  if (!repeat) return;
  const int64_t now = Ticks();
  if (now < nextRepeat_) return;
  nextRepeat_ = now + kRepeatTicks;
  owner_->Step(back_);
}

void ScrollBtn::Draw(GraphicContext& gc) {
  // Cells 0 and 1 are the back arrow, 2 and 3 the forward one, pressed second.
  const int32_t cell = (back_ ? 0 : 2) + (IsPressedLook(State()) ? 1 : 0);
  gc.DrawImageByKey(kArrows, {static_cast<int16_t>(-cell * kSize.width), 0});
}
