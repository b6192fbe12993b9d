// An arrow of the scroll bar: one step at the press, then, held still, a
// step at every repeat tick from the second on.
#pragma once
#include <cstdint>

#include "Button.h"

class ScrollBar;

class ScrollBtn : public Button {
 public:
  static constexpr PackedSize kSize{16, 16};
  static constexpr int64_t kFirstRepeatTicks = 20;
  static constexpr int64_t kRepeatTicks = 5;

  // back: the left arrow, stepping towards 0.
  ScrollBtn(Control* parent, ScrollBar* owner, bool back);

  // An inactive arrow ignores the mouse.
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }

  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  void OnMouseDrag(PackedPoint local, bool repeat) override;
  void Draw(GraphicContext& gc) override;

 private:
  ScrollBar* owner_;
  bool back_;
  int64_t nextRepeat_ = 0;
  bool active_ = true;
};
