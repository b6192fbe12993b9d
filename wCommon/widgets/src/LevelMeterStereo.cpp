/*
 * Stacks a clip indicator over a level bar for each of two channels. All four share one parent, so
 * for a position of (100, 20) the right bar is set up at (110, 34).
 */
#include "LevelMeterStereo.h"

LevelMeterStereo::LevelMeterStereo(Control* parent)
    : Control(parent), leftClip_(parent), rightClip_(parent), left_(parent), right_(parent) {}

void LevelMeterStereo::Setup(FlyOverSink* sink, PackedPoint position) {
  leftClip_.Setup(sink, position);
  rightClip_.Setup(sink, position + PackedPoint{10, 0});
  left_.Setup(sink, position + PackedPoint{0, 14});
  right_.Setup(sink, position + PackedPoint{10, 14});
}

void LevelMeterStereo::SetHoldTime(int64_t ticks) {
  left_.RestartHold(ticks, kRestartPauseTicks);
  right_.RestartHold(ticks, kRestartPauseTicks);
}
