/*
 * A vertical fader with a decibel readout and a level meter. Drags, steps and double clicks do not
 * change the value here: they send the wanted gain to the client, which has to call SetValue for
 * the cap to move. Gains run from 0 to kUnityGain, and the cap's top is measured down from the top
 * of the track.
 */
#include "Slider.h"

#include "FaderToGain.h"
#include "MouseHoldOff.h"
#include "UnavailableHelp.h"

namespace {

constexpr uint32_t kTrack = 10001;
constexpr uint32_t kCap = ImageKey(10002, 10003);
constexpr uint32_t kUnavailableCap = ImageKey(10111, 10003);
constexpr RGBColor kGreen{0, 0xFFFF, 0};
constexpr RGBColor kRed{0xFFFF, 0, 0};

// Closes an open in-place editor before the fader changes under it.
void EndEditing() {
  if (Control* editing = Control::EditingControl()) {
    Control::SetEditingControl(nullptr);
    editing->EndEdit();
  }
}

}  // namespace

Slider::Slider(Control* parent, SliderClient* client)
    : Control(parent), dbText_({129, 1, 141, 36}, "0.0"), client_(client), meter_(this) {}

void Slider::Setup(FlyOverSink* sink, PackedPoint position, bool meterVisible) {
  SetPosition(position);
  SetSize(kSize);
  SetSink(sink);
  meter_.Setup(sink, kMeterAt);
  meter_.SetVisible(meterVisible);
}

// A negative gain is silence, so its readout is "-inf" rather than no number.
void Slider::SetValue(int32_t gain) {
  if (gain < 0) gain = 0;
  // A gain above unity is dropped and the old value stays; an unchanged one costs no redraw.
  if (gain > kUnityGain || gain == value_) return;
  value_ = gain;
  dbText_.SetCaption(GainDbText(gain).c_str());
  Redraw();
}

// Adding 0x4000 rounds to the nearest pixel. With a travel of 93, gain 0x4000 gives 93 - 47 = 46.
int32_t Slider::CapTop() const { return kTravel - (value_ * kTravel + 0x4000) / 0x8000; }

int32_t Slider::ButtonStep() const { return (value_ * kButtonSteps + 0x4000) / 0x8000; }

void Slider::StepDown(int32_t modifiers) {
  // The gain is first rounded to its nearest button step, so a step taken between two positions
  // lands on the grid.
  if (available_ && client_) client_->SliderMoved(FaderToGain(ButtonStep() - 1, kButtonSteps), modifiers);
}

void Slider::StepUp(int32_t modifiers) {
  if (available_ && client_) client_->SliderMoved(FaderToGain(ButtonStep() + 1, kButtonSteps), modifiers);
}

void Slider::OnMouseDown(PackedPoint local, uint32_t) {
  const int32_t top = CapTop();
  // A press beside the cap grabs nothing, so the fader never jumps to the pointer.
  if (local.x < kCapLeft || local.x > kCapRight || local.y < top || local.y > top + kCapHeight) return;
  MouseHoldOff::Grab();
  dragging_ = true;
  grabOffset_ = local.y - top;
}

void Slider::OnMouseDrag(PackedPoint local, bool repeat) {
  if (!available_ || !dragging_ || repeat) return;
  // The cap's new top is local.y - grabOffset_, and the position counts up from the bottom. Taken
  // 5 pixels into a cap at the top and moved to y 18, it gives 5 - 18 + 93 = 80.
  const int32_t position = grabOffset_ - local.y + kTravel;
  EndEditing();
  if (client_) client_->SliderMoved(FaderToGain(position, kTravel), ModifierWord());
}

void Slider::OnMouseUp(uint32_t, PackedPoint) {
  dragging_ = false;
  MouseHoldOff::Release();
}

bool Slider::OnDoubleClick() {
  if (available_ && client_) client_->SliderMoved(kUnityGain, ModifierWord());
  // A double click ends the drag in the same way as a release.
  dragging_ = false;
  MouseHoldOff::Release();
  return true;
}

void Slider::Draw(GraphicContext& gc) {
  gc.DrawImage(kTrack);
  gc.SetDefaultFont();
  dbText_.Draw(gc, available_ ? kGreen : kRed, kRed);
  gc.DrawImageByKey(available_ ? kCap : kUnavailableCap, {kCapLeft, static_cast<int16_t>(CapTop())});
}

void Slider::ShowFlyOver() {
  if (available_)
    Control::ShowFlyOver();
  else
    ShowUnavailableHelp(Sink());
}
