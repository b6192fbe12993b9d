// A channel strip's pan: an LED knob from -64 (left) to 64 (right).
#pragma once
#include "LEDPot.h"

class PanKnob : public LEDPot {
 public:
  static constexpr uint16_t kBitmap = 10007;
  static constexpr double kMin = -64;
  static constexpr double kMax = 64;

  PanKnob(Control* parent, KnobClient* client);

  // Available: its help as set; otherwise that the input lacks DSP.
  void ShowFlyOver() override;
};
