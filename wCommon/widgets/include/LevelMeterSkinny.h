// One bar of the master section's stereo meter: 4 x 107 pixels.
#pragma once
#include "LevelMeterBar.h"

class LevelMeterSkinny : public LevelMeterBar {
 public:
  static constexpr Images kImages{10025, 10026, {4, 107}};

  explicit LevelMeterSkinny(Control* parent) : LevelMeterBar(parent, kImages, 25) {}
};
