/*
 * A button that reports to its client at the release and, if built to repeat, also while held.
 * State() only chooses the pressed cell.
 */
#include "TwoStateBtn.h"

#include "Ticks.h"

namespace {

constexpr uint32_t kStepWell = 10032;
constexpr uint32_t kStepSprite = ImageKey(10016, 10017);

}  // namespace

TwoStateBtn::TwoStateBtn(Control* parent, Look look, bool repeat) : Button(parent), look_(look), repeat_(repeat) {}

void TwoStateBtn::Setup(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetSize(kSize);
  SetPosition(position);
}

void TwoStateBtn::OnMouseDrag(PackedPoint, bool) {
  if (!repeat_) return;
  const int64_t now = Ticks();
  if (now < nextRepeat_) return;
  // Zero means nothing has fired in this press: the first drag event reports at once and sets the
  // first wait, later ones the repeat wait.
  nextRepeat_ = now + (nextRepeat_ == 0 ? kFirstRepeatTicks : kRepeatTicks);
  if (client_) client_->TwoStateBtnPressed(this, ModifierWord());
}

void TwoStateBtn::OnMouseUp(uint32_t flags, PackedPoint windowPoint) {
  // Without this reset the next press would wait out the old time.
  nextRepeat_ = 0;
  Button::OnMouseUp(flags, windowPoint);
  if (client_) client_->TwoStateBtnPressed(this, ModifierWord());
}

void TwoStateBtn::Draw(GraphicContext& gc) {
  gc.DrawImage(look_.background);
  // The pressed cell follows the normal one, so DecBtn, starting at 2, uses 2 and 3.
  const int32_t cell = look_.firstCell + (IsPressedLook(State()) ? 1 : 0);
  gc.DrawImageByKey(look_.sprite, {static_cast<int16_t>(-cell * Size().width), 0});
}

IncBtn::IncBtn(Control* parent) : TwoStateBtn(parent, {kStepWell, kStepSprite, 0}, true) {}

DecBtn::DecBtn(Control* parent) : TwoStateBtn(parent, {kStepWell, kStepSprite, 2}, true) {}
