/*
 * Draws a level bar with a peak line from a lit and an unlit image. SetLevel feeds both and
 * redraws; RestartHold clears the peak and freezes it for a pause, during which the bar still
 * moves.
 */
#include "LevelMeterBar.h"

#include <algorithm>

#include "Ticks.h"

LevelMeterBar::LevelMeterBar(Control* parent, Images images, int64_t pausedUntil)
    : Control(parent), images_(images), pausedUntil_(pausedUntil) {}

void LevelMeterBar::Setup(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetSize(images_.size);
  SetPosition(position);
}

// An unchanged level still runs the peak logic while a peak above it waits
// to fall, so a held peak ends also under a steady signal.
void LevelMeterBar::SetLevel(int32_t level) {
  const int32_t v = std::clamp(level, 0, kFullScale);
  if (v == level_ && peak_ <= v && !force_) return;
  level_ = v;
  const int64_t now = Ticks();
  if (now > pausedUntil_) {
    if (v >= peak_) {
      peak_ = v;
      heldUntil_ = now + holdTime_;
    }
    // Once the hold runs out, the peak drops straight to a nonzero level; only at level 0 does it
    // sink by kPeakFall a call, stopping at 0.
    if (now > heldUntil_) peak_ = level_ != 0 ? level_ : std::max(peak_ - kPeakFall, 0);
  }
  Redraw();
}

void LevelMeterBar::RestartHold(int64_t holdTicks, int64_t pauseTicks) {
  const int64_t now = Ticks();
  holdTime_ = holdTicks;
  heldUntil_ = now + holdTicks;
  pausedUntil_ = now + pauseTicks;
  peak_ = 0;
  force_ = true;
  Redraw();
}

// Rows count from the top, so level 0 gives the full height, with nothing lit, and kFullScale - 1
// gives row 0.
int32_t LevelMeterBar::TopRow(int32_t level, int32_t height) {
  return height - static_cast<int32_t>(static_cast<int64_t>(level) * height / (kFullScale - 1));
}

void LevelMeterBar::Draw(GraphicContext& gc) {
  const int16_t height = images_.size.height;
  gc.DrawImage(images_.unlit);
  const int32_t top = TopRow(level_, height);
  gc.DrawImagePart(images_.lit, {}, {{0, static_cast<int16_t>(top)}, {0, height}});
  if (peak_ > kPeakLineFloor) {
    const int32_t d = TopRow(peak_, height);
    gc.DrawImagePart(images_.lit, {}, {{0, static_cast<int16_t>(d)}, {0, static_cast<int16_t>(d + 2)}});
  }
}
