// The fader's meter: 8 x 121 pixels.
#pragma once
#include "LevelMeterBar.h"

class LevelMeterMono : public LevelMeterBar {
 public:
  static constexpr Images kImages{10004, 10005, {8, 121}};

  explicit LevelMeterMono(Control* parent) : LevelMeterBar(parent, kImages, 15) {}
};
