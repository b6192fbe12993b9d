// The timecode panel's latching button: a 24 x 19 cell of its sprite.
#pragma once
#include "PushBtn.h"

class SmpteBtn : public PushBtn {
 public:
  static constexpr PackedSize kSize{24, 19};

  SmpteBtn(Control* parent, PushBtnClient* client);

  void Setup(FlyOverSink* sink, PackedPoint position) override;
};
