// The four-state sprite button that the push, momentary, step and scroll
// buttons share. The owner sets the state word and the enabled flag from its
// model; a press only adds and removes the pressed look, and a click
// released on the button toggles it.
#pragma once
#include <cstdint>

#include "Control.h"

// The button state word.
enum ButtonState : int32_t {
  kBtnOn = 0,
  kBtnOnPressed = 1,
  kBtnOff = 2,
  kBtnOffPressed = 3,
};

// Where a button draws its sprite image, relative to its own origin, for
// each state word and for the disabled look.
struct ButtonSprite {
  PackedPoint state[4];
  PackedPoint disabled;
};

class Button : public Control {
 public:
  explicit Button(Control* parent) : Control(parent) {}

  // Enabled: the pressed look.
  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  // Enabled and released on the button: toggles between on and off.
  void OnMouseUp(uint32_t flags, PackedPoint windowPoint) override;
  // Enabled: the pressed look follows the pointer in and out.
  void OnMouseDrag(PackedPoint local, bool repeat) override;

  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  int32_t State() const { return state_; }
  // Does not redraw: the owner redraws.
  void SetState(int32_t state) { state_ = state; }
  // The pointer is over the button while it is held.
  bool IsInside() const { return inside_; }
  const ButtonSprite& Sprite() const { return sprite_; }

  static bool IsPressedLook(int32_t state) { return state == kBtnOnPressed || state == kBtnOffPressed; }

 protected:
  // Sets the sink, the sprite offsets and the size, then places the button
  // relative to its parent.
  void Place(FlyOverSink* sink, PackedPoint position, const ButtonSprite& sprite, PackedSize size);
  // The sprite offset of the current state (an unknown state draws as off).
  PackedPoint StateOffset() const;

 private:
  bool enabled_ = true;
  int32_t state_ = kBtnOff;
  bool inside_ = false;
  ButtonSprite sprite_{};
};
