// A step button: a small well with one cell of a sprite over it. It reports
// each click at the release and, while held, repeats: once at the first move
// or repeat tick, again 20 ticks later, then at most every 3 ticks.
#pragma once
#include <cstdint>

#include "Button.h"

class TwoStateBtn;

class TSBClient {
 public:
  virtual void TwoStateBtnPressed(TwoStateBtn* button, int32_t modifiers) = 0;

 protected:
  ~TSBClient() = default;
};

class TwoStateBtn : public Button {
 public:
  // What it draws: the well, and the sprite whose cells lie side by side, the
  // button's normal look at the first cell and its pressed look after it.
  struct Look {
    uint32_t background = 0;
    uint32_t sprite = 0;
    int32_t firstCell = 0;
  };
  static constexpr int64_t kFirstRepeatTicks = 20;
  static constexpr int64_t kRepeatTicks = 3;
  // The size of the step-button well.
  static constexpr PackedSize kSize{12, 9};

  TwoStateBtn(Control* parent, Look look, bool repeat);

  // Sets the sink and places the button, sized to its well.
  void Setup(FlyOverSink* sink, PackedPoint position);
  void SetClient(TSBClient* client) { client_ = client; }
  bool Repeats() const { return repeat_; }
  // The tick of the next repeat while held; 0 when not repeating.
  int64_t NextRepeat() const { return nextRepeat_; }

  // Repeats while held; the pressed look does not follow the pointer.
  void OnMouseDrag(PackedPoint local, bool repeat) override;
  // Ends the repeat and reports the click.
  void OnMouseUp(uint32_t flags, PackedPoint windowPoint) override;
  void Draw(GraphicContext& gc) override;

 private:
  Look look_;
  TSBClient* client_ = nullptr;
  bool repeat_;
  int64_t nextRepeat_ = 0;
};

// The step buttons of the faders: up on cells 0 and 1 of the step sprite,
// down on cells 2 and 3.
class IncBtn : public TwoStateBtn {
 public:
  explicit IncBtn(Control* parent);
};

class DecBtn : public TwoStateBtn {
 public:
  explicit DecBtn(Control* parent);
};
