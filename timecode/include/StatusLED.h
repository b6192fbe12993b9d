// A lamp of the timecode panel: one 54 x 17 cell of the lamp strip, its lit
// row or its dark row.
#pragma once
#include <cstdint>

#include "Control.h"

class StatusLED : public Control {
 public:
  static constexpr int16_t kWidth = 54;
  static constexpr int16_t kHeight = 17;

  // column: the lamp's x in the strip (0, 54, 108 or 162).
  StatusLED(Control* parent, int16_t column);

  // Places the lamp and gives it its size.
  virtual void Setup(FlyOverSink* sink, PackedPoint position);
  // Redraws only when the state changes.
  void SetLit(bool lit);
  bool IsLit() const { return lit_; }

  void Draw(GraphicContext& gc) override;

 private:
  int16_t column_;
  bool lit_ = false;
};
