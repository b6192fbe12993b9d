// A mute button, of a channel strip or of the master section: a push button
// on the solo and mute sprite, 24 x 19.
#pragma once
#include <cstdint>

#include "ConsoleSkin.h"
#include "PushBtn.h"

class MuteBtn : public PushBtn {
 public:
  static constexpr uint16_t kImage = console_skin::kSoloMuteButtons;
  static constexpr PackedSize kSize{24, 19};

  using PushBtn::PushBtn;
  // Sets the sink, the sprite offsets and the size, and places the button
  // relative to its parent.
  void Setup(FlyOverSink* sink, PackedPoint position) override;
};
