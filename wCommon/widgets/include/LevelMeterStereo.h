// The master section's stereo meter: two clip lamps over two skinny meters.
// It draws nothing and has no size; its four parts are siblings of it,
// children of its own parent.
#pragma once
#include <cstdint>

#include "Control.h"
#include "LevelMeterSkinny.h"
#include "LevelMeterSkinnyClip.h"

class LevelMeterStereo : public Control {
 public:
  // Ticks after a restart during which peaks are not tracked.
  static constexpr int64_t kRestartPauseTicks = 15;

  explicit LevelMeterStereo(Control* parent);

  // The lamps at the position and 10 pixels right of it, the meters 14
  // pixels below each; all take the sink.
  void Setup(FlyOverSink* sink, PackedPoint position);
  // Both meters hold new peaks that long from now on, starting again from
  // no peak; redraws them.
  void SetHoldTime(int64_t ticks);

  LevelMeterSkinnyClip& LeftClip() { return leftClip_; }
  LevelMeterSkinnyClip& RightClip() { return rightClip_; }
  LevelMeterSkinny& Left() { return left_; }
  LevelMeterSkinny& Right() { return right_; }

 private:
  LevelMeterSkinnyClip leftClip_;
  LevelMeterSkinnyClip rightClip_;
  LevelMeterSkinny left_;
  LevelMeterSkinny right_;
};
