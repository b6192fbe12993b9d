/*
 * Turns mouse drags into value requests and draws the knob as one cell of an LED sprite. A drag
 * does not set the value here: TurnBy reports the wanted value through KnobClient, and the knob
 * moves when SetValue brings it back. After a report the pointer returns to the press point, from
 * which the next move is measured.
 */
#include "LEDPot.h"

#include <algorithm>
#include <cmath>

#include "MouseHoldOff.h"

LEDPot::LEDPot(Control* parent, KnobClient* client, uint16_t bitmapId, uint16_t maskId, double min, double max)
    : Control(parent),
      client_(client),
      min_(min),
      max_(max),
      step_((max - min) / (kLastCell - kFirstCell)),
      base_(max - kLastCell * step_),
      maskId_(maskId),
      bitmapId_(bitmapId) {
  // Starts at 0, or at the nearest end of a range without it. base_ puts max on kLastCell and min
  // on kFirstCell; an empty range has step 0, which must not be divided by.
  value_ = std::clamp(0.0, min_, max_);
  cell_ = step_ > 0 ? std::clamp((value_ - base_) / step_, kFirstCell, kLastCell) : kFirstCell;
}

LEDPot::~LEDPot() { ShowPointer(); }

int32_t LEDPot::Round(double x) { return static_cast<int32_t>(std::floor(x + 0.5)); }

void LEDPot::SetValue(int32_t value, bool markChanged) {
  const double v = std::clamp(static_cast<double>(value), min_, max_);
  if (v == RoundedValue()) return;
  value_ = v;
  cell_ = step_ > 0 ? std::clamp((value_ - base_) / step_, kFirstCell, kLastCell) : kFirstCell;
  if (markChanged) changed_ = true;
}

bool LEDPot::OnDoubleClick() {
  MouseHoldOff::Release();
  if (available_ && client_) client_->KnobTurned(Round(std::clamp(0.0, min_, max_)), ModifierWord());
  dragging_ = false;
  return true;
}

void LEDPot::OnMouseDown(PackedPoint local, uint32_t) {
  if (!available_) return;
  MouseHoldOff::Grab();
  anchor_ = local;
  dragging_ = true;
  HidePointer();
}

void LEDPot::OnMouseUp(uint32_t, PackedPoint) {
  dragging_ = false;
  MouseHoldOff::Release();
  ShowPointer();
}

void LEDPot::OnMouseDrag(PackedPoint local, bool repeat) {
  if (!available_ || !dragging_ || repeat) return;
  TurnBy(UnitsOfPixels(PixelDelta(local)));
}

// Right and up count negative, and TurnBy subtracts: 3 pixels right and 2 up give -5, which as
// units takes 20 to 25.
int32_t LEDPot::PixelDelta(PackedPoint local) const { return (anchor_.x - local.x) + (local.y - anchor_.y); }

void LEDPot::TurnBy(int32_t units) {
  // The pointer is not moved back here, so moves too small for a unit add up.
  if (units == 0) return;
  const double turned = std::clamp(static_cast<double>(RoundedValue()) - units, min_, max_);
  if (client_) client_->KnobTurned(Round(turned), ModifierWord());
  if (MainDevice* host = Host()) host->SetCursorPosition(Position() + anchor_);
}

void LEDPot::Draw(GraphicContext& gc) { DrawLeds(gc); }

void LEDPot::DrawLeds(GraphicContext& gc) {
  // Rounds to the nearest cell, in rows of eight: 10.6 becomes 11, so column 3 of row 1.
  const int32_t cell = static_cast<int32_t>(cell_ + 0.5);
  const uint32_t key = maskId_ ? ImageKey(bitmapId_, maskId_) : bitmapId_;
  gc.DrawImageByKey(
      key, {static_cast<int16_t>(-(cell % 8) * Size().width), static_cast<int16_t>(-(cell / 8) * Size().height)});
}

// The pointer is hidden at most once per press, so a lost release cannot
// leave the display counter more than one step off, and the knob's end puts
// it right.
void LEDPot::HidePointer() {
  if (pointerHidden_) return;
  ShowCursor(FALSE);
  pointerHidden_ = true;
}

void LEDPot::ShowPointer() {
  if (!pointerHidden_) return;
  ShowCursor(TRUE);
  pointerHidden_ = false;
}
