// The push buttons of a channel strip, each with its cells of the strip's
// button sprite. The owner sets the image key, the client and the state.
#pragma once
#include "PushBtn.h"

// On the solo and mute sprite, 24 x 19.
class SoloBtn : public PushBtn {
 public:
  using PushBtn::PushBtn;
  void Setup(FlyOverSink* sink, PackedPoint position) override;
};

// On the input-section sprite, 24 x 19.
class BoostBtn : public PushBtn {
 public:
  using PushBtn::PushBtn;
  void Setup(FlyOverSink* sink, PackedPoint position) override;
};

// On the input-section sprite, 24 x 13.
class PadBtn : public PushBtn {
 public:
  using PushBtn::PushBtn;
  void Setup(FlyOverSink* sink, PackedPoint position) override;
};

// On the input-section sprite, 24 x 13; its cells sit one pixel off the grid.
class PhaseInvBtn : public PushBtn {
 public:
  using PushBtn::PushBtn;
  void Setup(FlyOverSink* sink, PackedPoint position) override;
};

// The +4/-10 switch, on the input-section sprite, 24 x 19.
class InputLevelBtn : public PushBtn {
 public:
  using PushBtn::PushBtn;
  void Setup(FlyOverSink* sink, PackedPoint position) override;
};
