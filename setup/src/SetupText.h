// Text buffers the driver fills, and the 8-bit text made from them.
#pragma once
#include <string>

#include "ApiCommands.h"
#include "DriverText.h"

// The driver is told 255 characters (510 bytes); the buffer has one unit
// more and starts zeroed, so even a full answer ends in a terminator.
class SetupText {
 public:
  static constexpr uint32_t kCapacity = 510;
  static constexpr size_t kUnits = kCapacity / 2;

  SetupText() = default;
  SetupText(const SetupText&) = delete;
  SetupText& operator=(const SetupText&) = delete;

  BufferRef* Ref() { return &ref_; }
  // The text as 8-bit, at most 254 characters.
  std::string Narrow() const { return NarrowDriverText(units_, kUnits).substr(0, 254); }

 private:
  char16_t units_[kUnits + 1] = {};
  BufferRef ref_{kCapacity, ApiAddress(units_)};
};

// A mixer destination's name: 32 bytes as the driver is told.
class ShortSetupText {
 public:
  static constexpr uint32_t kCapacity = 32;
  static constexpr size_t kUnits = kCapacity / 2;

  ShortSetupText() = default;
  ShortSetupText(const ShortSetupText&) = delete;
  ShortSetupText& operator=(const ShortSetupText&) = delete;

  BufferRef* Ref() { return &ref_; }
  std::string Narrow() const { return NarrowDriverText(units_, kUnits); }

 private:
  char16_t units_[kUnits + 1] = {};
  BufferRef ref_{kCapacity, ApiAddress(units_)};
};

// The most entries a driver list may have here: a driver that never ends a
// list must not hold the program.
inline constexpr uint32_t kMaxListEntries = 256;
// The most interfaces the tabs list.
inline constexpr uint32_t kMaxDevices = 64;
