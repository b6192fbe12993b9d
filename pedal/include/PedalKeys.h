// Keystrokes the pedal service synthesises, and where they go.
#pragma once
#include <cstdint>

// Receives synthesised keystrokes.
class KeySink {
 public:
  virtual ~KeySink() = default;
  // One key going down or up. scan is the key's scan code for the key
  // message; extended marks the keyboard's extended keys.
  virtual void Key(uint8_t virtualKey, uint8_t scan, bool extended, bool down) = 0;
};

// The machine's keyboard input: SendInput, or keybd_event on the old
// keyboard path (Windows 4 and older). Failures are ignored.
class SystemKeySink final : public KeySink {
 public:
  explicit SystemKeySink(bool oldKeyboardPath) : oldKeyboardPath_(oldKeyboardPath) {}
  void Key(uint8_t virtualKey, uint8_t scan, bool extended, bool down) override;

 private:
  bool oldKeyboardPath_;
};

// Virtual keys of the modifiers, in the order they are pressed and released.
inline constexpr uint8_t kVkControl = 0x11;
inline constexpr uint8_t kVkAlt = 0x12;
inline constexpr uint8_t kVkShift = 0x10;
