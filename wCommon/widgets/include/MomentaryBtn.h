// A press-and-hold button: the owner hears the press and the release and
// sets the state word itself. Released with the space bar held, the release
// is not reported, so the owner's function stays latched on.
#pragma once
#include <cstdint>

#include "Button.h"

class MomentaryBtn;

class MomentaryBtnClient {
 public:
  virtual void MomentaryBtnChanged(bool down, MomentaryBtn* button, int32_t modifiers) = 0;

 protected:
  ~MomentaryBtnClient() = default;
};

class MomentaryBtn : public Button {
 public:
  explicit MomentaryBtn(Control* parent) : Button(parent) {}

  // Each kind gives the sink, its sprite offsets and its size, and places
  // the button relative to its parent.
  virtual void Setup(FlyOverSink* sink, PackedPoint position) = 0;

  void SetImage(uint32_t key) { image_ = key; }
  uint32_t Image() const { return image_; }
  void SetClient(MomentaryBtnClient* client) { client_ = client; }
  bool IsHeld() const { return held_; }

  // Enabled: reports the press. The state word is the owner's.
  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  // Reports the release of a reported press, unless the space bar is held.
  void OnMouseUp(uint32_t flags, PackedPoint windowPoint) override;
  // The image at the disabled offset, or at the current state's.
  void Draw(GraphicContext& gc) override;

 private:
  uint32_t image_ = 0;
  MomentaryBtnClient* client_ = nullptr;
  bool held_ = false;
};
