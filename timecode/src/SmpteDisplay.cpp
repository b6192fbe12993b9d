/*
 * Shows a timecode as four two-digit fields and lets the user edit them by keyboard or mouse drag.
 * ShowFrames splits a frame count into the fields and ToFrames joins them into a count again, so
 * both need the same rate code to agree. OnMouseDown picks a field, SelectField makes this control
 * the key target, and OnKey and OnMouseDrag then change the value. DigitPair::Set clamps each
 * value and chooses the digit images that Draw reads.
 */
#include "SmpteDisplay.h"

#include <algorithm>

#include "windows.h"

namespace {

constexpr uint16_t kBackground = 10048;
constexpr uint16_t kPlate = 10046;
constexpr uint16_t kSelectedPlate = 10047;
// Digits 0 to 9 are consecutive image numbers from here, so Set adds the digit to it.
constexpr uint16_t kDigitMask0 = 10049;
constexpr uint32_t kColon = ImageKey(10062, 10059);
constexpr uint32_t kDropSeparator = ImageKey(10102, 10101);
constexpr PackedSize kSize{228, 50};
constexpr int16_t kFieldX[SmpteDisplay::kFieldCount] = {16, 64, 112, 162};
constexpr uint32_t kLargest[SmpteDisplay::kFieldCount] = {23, 59, 59, 29};
constexpr int16_t kDigitTop = 16;

// Frames per second of a rate code (24, 25, 30, 30); 0 for a code that
// names no rate.
int32_t NominalFrames(int32_t rateCode) { return rateCode > 0 ? (rateCode + 3) / 100 : 0; }

}  // namespace

void SmpteDisplay::DigitPair::Set(uint32_t v) {
  // Caps typed and computed values alike: 25 typed into hours becomes 23, drawn with images 10051
  // and 10052.
  value = std::min(v, largest);
  tensImage = static_cast<uint16_t>(kDigitMask0 + value / 10 % 10);
  unitsImage = static_cast<uint16_t>(kDigitMask0 + value % 10);
}

void SmpteDisplay::DigitPair::Increment() { Set(value >= largest ? 0 : value + 1); }

void SmpteDisplay::DigitPair::Decrement() { Set(value == 0 ? largest : value - 1); }

SmpteDisplay::SmpteDisplay(Control* parent) : Control(parent) {
  for (uint32_t i = 0; i < kFieldCount; ++i) {
    DigitPair& f = fields_[i];
    f.top = kDigitTop;
    f.bottom = 34;
    f.left = kFieldX[i];
    f.right = static_cast<int16_t>(kFieldX[i] + 40);
    f.largest = kLargest[i];
    f.Set(0);
  }
}

// Gives the pointer back if the control goes away in the middle of a press.
SmpteDisplay::~SmpteDisplay() { ShowPointer(); }

void SmpteDisplay::Setup(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetPosition(position);
  SetSize(kSize);
}

void SmpteDisplay::ShowFrames(int32_t frames, int32_t rateCode) {
  const int32_t c = NominalFrames(rateCode);
  // An unusable code leaves the last time on screen and keeps zero out of the divisors below.
  if (c <= 0) return;
  // A new rate code numbers the same count differently (drop-frame or not).
  if (frames == lastFrames_ && rateCode == lastRateCode_) return;
  lastFrames_ = frames;
  lastRateCode_ = rateCode;
  // The code is frames per hundred seconds, so six times it spans ten minutes: 2997 gives 17982.
  const int32_t perTenMinutes = rateCode * 6;
  const int32_t perMinute = perTenMinutes / 10;
  int32_t n = frames;
  const int32_t blocks = n / perTenMinutes;
  n %= perTenMinutes;
  // Drop-frame numbering skips two numbers in every minute but each tenth, so a block's first
  // minute holds 1800 frames and the others 1798. Count 1799 gives (1799 - 2) / 1798 = minute 0,
  // shown as 00:59:29; count 1800 gives minute 1 with 2 left, shown as 01:00:02.
  const int32_t skipped = rateCode == 2997 && n > 2 ? 2 : 0;
  const int32_t minute = (n - skipped) / perMinute;
  n -= perMinute * minute;
  const int32_t seconds = n / c;
  const int32_t frame = n - c * seconds;
  fields_[kHours].Set(static_cast<uint32_t>(blocks / 6));
  fields_[kMinutes].Set(static_cast<uint32_t>(blocks % 6 * 10 + minute));
  fields_[kSeconds].Set(static_cast<uint32_t>(seconds));
  // The limit has to be in place before Set, which clamps against it.
  fields_[kFrames].largest = static_cast<uint32_t>(c - 1);
  fields_[kFrames].Set(static_cast<uint32_t>(frame));
  Redraw();
}

// Uses the same block and minute lengths as ShowFrames: 00:01:00:02 at 2997 gives 1798 + 2 = 1800.
int32_t SmpteDisplay::ToFrames(int32_t rateCode) const {
  const int32_t perTenMinutes = rateCode * 6;
  return NominalFrames(rateCode) * static_cast<int32_t>(fields_[kSeconds].value) +
         static_cast<int32_t>(fields_[kMinutes].value / 10 + fields_[kHours].value * 6) * perTenMinutes +
         static_cast<int32_t>(fields_[kMinutes].value % 10) * (perTenMinutes / 10) +
         static_cast<int32_t>(fields_[kFrames].value);
}

void SmpteDisplay::SetFrameRateCode(int32_t rateCode) {
  const int32_t c = NominalFrames(rateCode);
  if (c <= 0) return;
  DigitPair& frames = fields_[kFrames];
  const uint32_t before = frames.value;
  frames.largest = static_cast<uint32_t>(c - 1);
  // Setting the value again clamps it to the new limit: frame 29 becomes 24 at 25 fps.
  frames.Set(frames.value);
  if (frames.value != before) Redraw();
}

void SmpteDisplay::SetDropFrame(bool dropFrame) {
  if (dropFrame == dropFrame_) return;
  dropFrame_ = dropFrame;
  Redraw();
}

void SmpteDisplay::SetEditable(bool editable) {
  editable_ = editable;
  if (!editable && selected_ != kNoField) {
    SelectField(kNoField);
    Redraw();
  }
}

// An index in range takes the keys and saves the value for Esc; any other ends a running edit and
// releases the key target.
void SmpteDisplay::SelectField(uint32_t index) {
  if (index < kFieldCount) {
    if (MainDevice* host = Host()) host->SetKeyTarget(this);
    selected_ = index;
    savedValue_ = fields_[index].value;
    firstDigitPending_ = true;
  } else if (selected_ != kNoField) {
    selected_ = kNoField;
    if (MainDevice* host = Host()) host->SetKeyTarget(nullptr);
  }
}

void SmpteDisplay::SelectNext() { SelectField(selected_ + 1 < kFieldCount ? selected_ + 1 : kNoField); }

void SmpteDisplay::OnKey(uint16_t key) {
  if (selected_ >= kFieldCount) return;
  DigitPair& field = fields_[selected_];
  if (key >= '0' && key <= '9') {
    const uint32_t digit = key - '0';
    // The first digit replaces the old value; the second is appended and moves on, so 1 then 5
    // gives 15. Moving on from the frames field ends the edit.
    if (firstDigitPending_) {
      field.Set(digit);
      firstDigitPending_ = false;
    } else {
      field.Set(field.value * 10 + digit);
      SelectNext();
    }
  } else {
    switch (key) {
      case 1:  // Esc
        field.Set(savedValue_);
        SelectField(kNoField);
        break;
      case 2:  // Enter
        SelectField(kNoField);
        break;
      case 4:  // Tab
        SelectNext();
        break;
      case 5:  // Up
        field.Increment();
        // The next typed digit starts afresh instead of extending the stepped value.
        firstDigitPending_ = true;
        break;
      case 6:  // Down
        field.Decrement();
        firstDigitPending_ = true;
        break;
      default:
        return;
    }
  }
  Redraw();
}

void SmpteDisplay::OnMouseDown(PackedPoint local, uint32_t) {
  if (!editable_) return;
  // Ends a running edit first, so a press outside the fields just deselects.
  SelectField(kNoField);
  for (uint32_t i = 0; i < kFieldCount; ++i) {
    if (!fields_[i].Holds(local)) continue;
    SelectField(i);
    // A higher field starts its lower fields from zero.
    for (uint32_t lower = i + 1; lower < kFieldCount; ++lower) fields_[lower].Set(0);
    break;
  }
  anchor_ = local;
  // Hidden once per press, so the system's display counter stays balanced.
  if (!pointerHidden_) {
    ShowCursor(FALSE);
    pointerHidden_ = true;
  }
  Redraw();
}

void SmpteDisplay::OnMouseUp(uint32_t, PackedPoint) { ShowPointer(); }

void SmpteDisplay::ShowPointer() {
  if (!pointerHidden_) return;
  ShowCursor(TRUE);
  pointerHidden_ = false;
}

void SmpteDisplay::OnMouseDrag(PackedPoint local, bool repeat) {
  if (!editable_ || selected_ >= kFieldCount || repeat) return;
  // Right and up count as negative and step the value up; left and down step it down. Moving 3
  // right and 2 up gives -5, still a single step. The pointer then returns to the anchor, so the
  // next move is measured from there.
  const int32_t delta = (anchor_.x - local.x) + (local.y - anchor_.y);
  if (delta < 0)
    fields_[selected_].Increment();
  else if (delta > 0)
    fields_[selected_].Decrement();
  // The anchor is local; the pointer goes back to it in window coordinates.
  if (MainDevice* host = Host()) host->SetCursorPosition(Position() + anchor_);
  Redraw();
}

void SmpteDisplay::Draw(GraphicContext& gc) {
  gc.DrawImageByKey(kBackground, {0, 0});
  gc.DrawImageByKey(kColon, {56, kDigitTop});
  gc.DrawImageByKey(kColon, {104, kDigitTop});
  if (dropFrame_)
    gc.DrawImageByKey(kDropSeparator, {153, 18});
  else
    gc.DrawImageByKey(kColon, {153, kDigitTop});
  for (uint32_t i = 0; i < kFieldCount; ++i) {
    const DigitPair& f = fields_[i];
    const uint16_t plate = i == selected_ ? kSelectedPlate : kPlate;
    gc.DrawImageByKey(ImageKey(plate, f.tensImage), {f.left, kDigitTop});
    gc.DrawImageByKey(ImageKey(plate, f.unitsImage), {static_cast<int16_t>(f.left + 20), kDigitTop});
  }
}
