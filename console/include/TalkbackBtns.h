// The talkback panel's three buttons, each on its row of the talkback
// sprite: talkback and listenback are held to speak, link latches.
#pragma once
#include "MomentaryBtn.h"
#include "PushBtn.h"

// The talkback sprite: rows of link, talkback and listenback, four cells
// 48 pixels apart (off, on, off pressed, on pressed).
inline constexpr uint32_t kTalkbackSprite = 10083;

// 48 x 19, the talkback row.
class TalkbackBtn : public MomentaryBtn {
 public:
  using MomentaryBtn::MomentaryBtn;
  void Setup(FlyOverSink* sink, PackedPoint position) override;
};

// 48 x 19, the listenback row.
class ListenbackBtn : public MomentaryBtn {
 public:
  using MomentaryBtn::MomentaryBtn;
  void Setup(FlyOverSink* sink, PackedPoint position) override;
};

// 24 x 19, the link row; a click toggles it.
class TbLinkBtn : public PushBtn {
 public:
  using PushBtn::PushBtn;
  void Setup(FlyOverSink* sink, PackedPoint position) override;
};
