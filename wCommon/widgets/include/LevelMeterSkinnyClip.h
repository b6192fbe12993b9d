// A clip lamp over a skinny meter: dark, clipping (state 1) or clip held
// (state 2). The owner sets the state and redraws.
#pragma once
#include <cstdint>

#include "Control.h"

class LevelMeterSkinnyClip : public Control {
 public:
  static constexpr PackedSize kSize{4, 11};

  explicit LevelMeterSkinnyClip(Control* parent) : Control(parent) {}

  void Setup(FlyOverSink* sink, PackedPoint position);
  int32_t LampState() const { return state_; }
  void SetLampState(int32_t state) { state_ = state; }

  void Draw(GraphicContext& gc) override;

 private:
  int32_t state_ = 0;
};
