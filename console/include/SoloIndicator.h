// The master section's solo lamp: while any input of the current bus is
// soloed it blinks, lit for a second and dark for a quarter of one.
#pragma once
#include <cstdint>

#include "ConsoleSkin.h"
#include "Control.h"

class SoloIndicator : public Control {
 public:
  static constexpr uint16_t kLitImage = console_skin::kSoloLampLit;
  static constexpr uint16_t kDarkImage = console_skin::kSoloLampDark;
  static constexpr PackedSize kSize{4, 4};
  static constexpr int64_t kLitTicks = 60;
  static constexpr int64_t kDarkTicks = 15;

  explicit SoloIndicator(Control* parent) : Control(parent) {}

  // Sets the sink and places the lamp, sized to its image.
  void Setup(FlyOverSink* sink, PackedPoint position);
  // Whether some input of the current bus is soloed; the lamp follows at
  // its next toggle.
  void SetActive(bool active) { active_ = active; }
  bool IsActive() const { return active_; }
  bool IsLit() const { return lit_; }

  // Blinks while active; goes dark at the next toggle once inactive.
  void Idle() override;
  void Draw(GraphicContext& gc) override;

 private:
  bool active_ = false;
  bool lit_ = false;
  int64_t nextToggle_ = 0;
};
