// A vertical level meter with peak hold: the lit image revealed from the
// bottom up to the level over the unlit one, and a two-pixel line at the
// peak. A new peak is held for the hold time, then follows the level; at
// silence it falls by 500 per update until it reaches 0.
#pragma once
#include <cstdint>

#include "Control.h"

class LevelMeterBar : public Control {
 public:
  static constexpr int32_t kFullScale = 0x8000;
  static constexpr int64_t kDefaultHoldTicks = 300;
  static constexpr int32_t kPeakFall = 500;
  // Peaks at or below this draw no line.
  static constexpr int32_t kPeakLineFloor = 1280;

  // The images share one size: width x height pixels.
  struct Images {
    uint32_t lit = 0;
    uint32_t unlit = 0;
    PackedSize size;
  };

  // pausedUntil: the tick before which peaks are not tracked.
  LevelMeterBar(Control* parent, Images images, int64_t pausedUntil);

  // Takes the level (capped at full scale), tracks the peak and redraws;
  // an update that changes nothing returns before drawing.
  void SetLevel(int32_t level);
  // The hold time from now on; the peak starts again from 0, held and paused
  // from now, and every later update redraws.
  void RestartHold(int64_t holdTicks, int64_t pauseTicks);
  // Set by RestartHold for good.
  bool Forced() const { return force_; }

  int32_t Level() const { return level_; }
  int32_t Peak() const { return peak_; }
  int64_t PeakHeldUntil() const { return heldUntil_; }
  int64_t PausedUntil() const { return pausedUntil_; }
  int64_t HoldTime() const { return holdTime_; }
  const Images& GetImages() const { return images_; }
  // Sized to its images.
  void Setup(FlyOverSink* sink, PackedPoint position);

  void Draw(GraphicContext& gc) override;

  // The first lit row of a level on a meter of that height.
  static int32_t TopRow(int32_t level, int32_t height);

 private:
  Images images_;
  int32_t level_ = 0;
  int32_t peak_ = 0;
  int64_t heldUntil_ = 0;
  int64_t pausedUntil_;
  int64_t holdTime_ = kDefaultHoldTicks;
  bool force_ = false;
};
