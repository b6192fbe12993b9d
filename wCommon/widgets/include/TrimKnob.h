// A channel strip's preamp trim: an LED knob over the strip's background,
// positions 64 to 255 standing for a range of decibels, with a fine mode
// (space bar held: five pixels a unit) and help that shows the level.
#pragma once
#include <cstdint>

#include "LEDPot.h"

class TrimKnob : public LEDPot {
 public:
  static constexpr uint16_t kBitmap = 10000;
  static constexpr uint16_t kMask = 10072;
  static constexpr double kMin = 64;
  static constexpr double kMax = 255;
  // The help's title lines: the level and the modifier lines.
  static constexpr UINT kLevelText = 505;
  static constexpr UINT kShiftText = 501;
  static constexpr UINT kShiftAnalogText = 308;  // a range of 53 dB
  static constexpr UINT kCtrlText = 502;

  TrimKnob(Control* parent, KnobClient* client);

  // The range of decibels the help maps the positions onto.
  void SetDbRange(double low, double high);
  double DbHigh() const { return dbHigh_; }
  // The level the help shows for the current value, in whole decibels.
  int32_t LevelDb() const;

  // Visible, with a sink, and either hovered or changed while available:
  // the input's name, the level and, when hovered, the modifier lines. A
  // change shown while another control is hovered gives the display back to
  // that control's help after its delayed redraw.
  void ShowFlyOver() override;
  // The strip's background behind the LED ring.
  void Draw(GraphicContext& gc) override;

 protected:
  int32_t UnitsOfPixels(int32_t pixels) const override;

 private:
  double dbLow_ = 0;
  double dbHigh_ = 0;
};
