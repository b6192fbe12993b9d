// A latching button drawn from one sprite image: a click toggles it and the
// owner hears every release through PushBtnClient.
#pragma once
#include <cstdint>

#include "Button.h"

class PushBtn;

class PushBtnClient {
 public:
  // Every release of a press that began on the button, also one outside it
  // or on a disabled button, with the state as it now is (on: state 0).
  virtual void PushBtnChanged(bool on, PushBtn* button, int32_t modifiers) = 0;

 protected:
  ~PushBtnClient() = default;
};

class PushBtn : public Button {
 public:
  explicit PushBtn(Control* parent) : Button(parent) {}

  // Each kind gives the sink, its sprite offsets and its size, and places
  // the button relative to its parent.
  virtual void Setup(FlyOverSink* sink, PackedPoint position) = 0;
  // State 0 or 1.
  bool IsOn() const { return State() == kBtnOn || State() == kBtnOnPressed; }

  void SetImage(uint32_t key) { image_ = key; }
  uint32_t Image() const { return image_; }
  void SetClient(PushBtnClient* client) { client_ = client; }

  void OnMouseUp(uint32_t flags, PackedPoint windowPoint) override;
  // The image at the offset of the current state.
  void Draw(GraphicContext& gc) override;

 private:
  uint32_t image_ = 0;
  PushBtnClient* client_ = nullptr;
};
