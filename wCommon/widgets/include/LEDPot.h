// A knob shown as one cell of an LED-ring sprite. Dragging right or up turns
// it up one unit per pixel, left or down turns it down; the pointer is
// hidden while held and put back on the press point after each step, so the
// knob turns without limit of screen space. The knob never changes its own
// value: it reports to its KnobClient and the owner sets the value back.
#pragma once
#include <cstdint>

#include "Control.h"
#include "KnobClient.h"

class LEDPot : public Control {
 public:
  // The sprite's cells in use, in a grid of 8 per row, each the knob's size.
  static constexpr double kFirstCell = 2;
  static constexpr double kLastCell = 30;

  // The value starts at 0 clamped to [min, max].
  LEDPot(Control* parent, KnobClient* client, uint16_t bitmapId, uint16_t maskId, double min, double max);
  // Shows the pointer again when a press hid it.
  ~LEDPot() override;

  // Clamps to [min, max]; a value that rounds to the current one changes
  // nothing. markChanged makes the next help show the value. Does not
  // redraw: the owner redraws.
  virtual void SetValue(int32_t value, bool markChanged);

  double Value() const { return value_; }
  // The value rounded half up.
  int32_t RoundedValue() const { return Round(value_); }
  double Cell() const { return cell_; }
  double Min() const { return min_; }
  double Max() const { return max_; }
  // An unavailable knob ignores the mouse.
  bool IsAvailable() const { return available_; }
  void SetAvailable(bool available) { available_ = available; }
  bool IsDragging() const { return dragging_; }
  bool Changed() const { return changed_; }
  KnobClient* Client() const { return client_; }

  // Reports the value 0 clamped to the range: the owner resets the knob.
  bool OnDoubleClick() override;
  // Available: grabs the knob and hides the pointer.
  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  // Lets go of the knob and shows the pointer again.
  void OnMouseUp(uint32_t flags, PackedPoint windowPoint) override;
  // Available and held, not a repeat: reports the turn.
  void OnMouseDrag(PackedPoint local, bool repeat) override;
  void Draw(GraphicContext& gc) override;

  // x rounded half up: -2.5 gives -2 and -3 stays -3.
  static int32_t Round(double x);

 protected:
  // The units a drag of that many pixels turns; 0 leaves the pointer where
  // it is.
  virtual int32_t UnitsOfPixels(int32_t pixels) const { return pixels; }
  // Pixels moved from the press point, down and left counting positive.
  int32_t PixelDelta(PackedPoint local) const;
  // Reports the rounded value less units, clamped, and puts the pointer back
  // on the press point.
  void TurnBy(int32_t units);
  // The LED ring's cell for the current value.
  void DrawLeds(GraphicContext& gc);
  void ClearChanged() { changed_ = false; }

 private:
  void HidePointer();
  void ShowPointer();

  KnobClient* client_;
  double cell_ = kFirstCell;
  double value_ = 0;
  double min_;
  double max_;
  double step_;
  double base_;
  uint16_t maskId_;
  uint16_t bitmapId_;
  PackedPoint anchor_;
  bool available_ = true;
  bool dragging_ = false;
  bool changed_ = true;
  bool pointerHidden_ = false;
};
