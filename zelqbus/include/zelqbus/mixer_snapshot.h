// The 780-byte mixer state that GetMixerState hands to the programs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "zelqbus/mixer_settings.h"

namespace zelqbus {

#pragma pack(push, 1)
struct SnapshotInput {
  uint32_t fader;
  uint8_t pan;   // pan + 64
  uint8_t bits;  // kInputMuteBit, kInputSoloBit
  uint8_t unused[2];
};

struct SnapshotBus {
  SnapshotInput inputs[kMaxMixInputs];
  uint32_t level;
  uint8_t destinationAndMute;  // low nibble destination, kBusMuteBit
  uint8_t unused[7];
};

struct MixerSnapshot {
  SnapshotBus buses[kBusCount];
  uint32_t switches;           // kBoostBit0 << i, kLevelBit0 << i, kComputerOutputBit
  uint32_t status;             // kStatusLocked
  uint8_t preamps[4];          // inputs 0-3 of preamp models: trim, kPreampPadBit, kPreampChangedBit
  uint8_t inputWords[kMaxMixInputs][4];  // byte 1: trim (bits 0-4), kPhaseInvertBit
};
#pragma pack(pop)

static_assert(sizeof(SnapshotInput) == 8);
static_assert(sizeof(SnapshotBus) == 172);
static_assert(offsetof(SnapshotBus, level) == 160);
static_assert(offsetof(SnapshotBus, destinationAndMute) == 164);
static_assert(offsetof(MixerSnapshot, switches) == 688);
static_assert(offsetof(MixerSnapshot, status) == 692);
static_assert(offsetof(MixerSnapshot, preamps) == 696);
static_assert(offsetof(MixerSnapshot, inputWords) == 700);
static_assert(sizeof(MixerSnapshot) == 780);

inline constexpr uint8_t kInputMuteBit = 0x01;
inline constexpr uint8_t kInputSoloBit = 0x02;
inline constexpr uint8_t kBusMuteBit = 0x10;
inline constexpr uint32_t kBoostBit0 = 1u << 0;
inline constexpr uint32_t kLevelBit0 = 1u << 8;
inline constexpr uint32_t kComputerOutputBit = 1u << 16;
inline constexpr uint32_t kStatusLocked = 1u << 0;
inline constexpr uint8_t kPreampTrimMask = 0x3F;
inline constexpr uint8_t kPreampPadBit = 0x40;
inline constexpr uint8_t kPreampChangedBit = 0x80;
inline constexpr uint8_t kTrimMask = 0x1F;
inline constexpr uint8_t kPhaseInvertBit = 0x20;
inline constexpr uint32_t kSwitchedInputs = 8;  // inputs with boost and level switches
inline constexpr uint32_t kPreampInputs = 4;

// The image of the settings. preampTrims: inputs 0-3 report their trim and
// pad in the preamp bytes; changedPreamps marks those that changed (bit i).
MixerSnapshot BuildSnapshot(const MixerSettings& settings, bool locked, bool preampTrims, uint8_t changedPreamps);

}  // namespace zelqbus
