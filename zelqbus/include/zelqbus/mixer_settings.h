// The settings of an interface's DSP mixer, as values (the byte image the
// programs read is MixerSnapshot, whose constants these share).
#pragma once
#include <array>
#include <cstdint>

#include "zelqbus/model_catalog.h"

namespace zelqbus {

// Faders and levels are Q15 up to kUnityGain; a pan is stored + kPanCentre,
// 0 (left) to kPanMax (right).
inline constexpr uint8_t kPanMax = kPanCentre + kPanLimit;

struct InputOnBus {
  uint32_t fader = kUnityGain;
  uint8_t pan = kPanCentre;
  bool mute = false;
  bool solo = false;
  bool operator==(const InputOnBus&) const = default;
};

struct BusSettings {
  std::array<InputOnBus, kMaxMixInputs> inputs{};
  uint32_t level = kUnityGain;
  uint8_t destination = 0;  // 1-based destination number, 0 = none
  bool mute = false;
  bool operator==(const BusSettings&) const = default;
};

// Per input, on every bus alike.
struct InputSettings {
  bool boost = false;
  bool levelSwitch = false;
  bool pad = false;
  bool phaseInvert = false;
  uint8_t trim = 0;  // dB
  bool operator==(const InputSettings&) const = default;
};

struct MixerSettings {
  std::array<BusSettings, kBusCount> buses{};
  std::array<InputSettings, kMaxMixInputs> inputs{};
  bool includeComputerOutput = false;
  bool operator==(const MixerSettings&) const = default;

  // A mixer fresh from the factory: every input at unity and centred, bus b
  // feeding destination b + 1 where the interface has one.
  static MixerSettings Factory(uint32_t destinationCount);
};

}  // namespace zelqbus
