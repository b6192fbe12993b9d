// The timecode generator's level knob: an LED-ring knob over 64..255 whose
// double-click steps through three presets.
#pragma once
#include "LEDPot.h"

class SmpteLevelKnob : public LEDPot {
 public:
  static constexpr int32_t kMin = 64;
  static constexpr int32_t kMax = 255;
  static constexpr PackedSize kSize{28, 28};

  SmpteLevelKnob(Control* parent, KnobClient* client);

  // Available: reports 128 below 128, 255 below 255, else 64; the owner sets
  // the knob from the driver's answer.
  bool OnDoubleClick() override;
};
