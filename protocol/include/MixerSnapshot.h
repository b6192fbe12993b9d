// The hardware mixer's state as the bus driver hands it out (GetMixerState),
// and the two smaller blocks read beside it (GetBusMeters, GetTalkbackInputs).
//
// The driver fills these blocks and the programs read them, so this is the
// one definition both build on: little-endian, packed, fixed width. The
// accessors answer 0 (or false) for an index outside the block, so a count
// that came from outside never reaches past it.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the driver's blocks are little-endian");

inline constexpr int32_t kMixerInputs = 20;  // input entries per bus in the block
inline constexpr int32_t kMixerBuses = 4;
inline constexpr int32_t kPreampInputs = 4;  // model 4's preamp bytes
inline constexpr int32_t kSwitchInputs = 8;  // inputs with boost and level switches
inline constexpr uint32_t kUnityGain = 0x8000;
inline constexpr int32_t kPanCentre = 64;  // pan byte of a centred input
inline constexpr int32_t kPanLimit = 64;   // pans run -64..64

// A gain the driver takes: 0 (silence) to 0x8000 (unity).
constexpr uint32_t ClampGain(int64_t level) {
  return level < 0 ? 0u : level > kUnityGain ? kUnityGain : static_cast<uint32_t>(level);
}
constexpr int32_t ClampPan(int64_t pan) {
  return pan < -kPanLimit ? -kPanLimit : pan > kPanLimit ? kPanLimit : static_cast<int32_t>(pan);
}

#pragma pack(push, 1)

struct MixerInputEntry {
  uint32_t fader;  // 0..0x8000
  uint8_t pan;     // pan + 64
  uint8_t bits;    // bit 0 mute, bit 1 solo
  uint8_t unused[2];
};

struct MixerBusBlock {
  MixerInputEntry inputs[kMixerInputs];
  uint32_t level;           // master fader
  uint8_t destinationMute;  // bits 0-3 destination (0 disabled), bit 4 mute
  uint8_t unused[7];
};

class MixerSnapshot {
 public:
  static constexpr uint32_t kInSync = 0x1;              // status: the audio stream is locked
  static constexpr uint32_t kBoost = 0x1;               // switch word, input 0; input i shifted by i
  static constexpr uint32_t kInputLevel = 0x100;        // switch word, input 0; input i shifted by i
  static constexpr uint32_t kComputerOutput = 0x10000;  // switch word
  static constexpr uint32_t kSwitchMask = 0x0FFFFFFF;   // switch bits compared for a change
  static constexpr uint8_t kMute = 0x1, kSolo = 0x2;
  static constexpr uint8_t kBusMute = 0x10, kDestinationMask = 0x0F;
  static constexpr uint8_t kTrimMask = 0x1F, kPhase = 0x20;  // byte 1 of an input word
  static constexpr uint8_t kPreampTrimMask = 0x3F, kPreampPad = 0x40, kPreampChanged = 0x80;

  // Input i on bus b; null outside the block.
  const MixerInputEntry* Entry(int32_t bus, int32_t input) const {
    return ValidBus(bus) && ValidInput(input) ? &buses[bus].inputs[input] : nullptr;
  }
  uint32_t Fader(int32_t bus, int32_t input) const { return Entry(bus, input) ? Entry(bus, input)->fader : 0; }
  uint8_t PanByte(int32_t bus, int32_t input) const { return Entry(bus, input) ? Entry(bus, input)->pan : 0; }
  int32_t Pan(int32_t bus, int32_t input) const { return Entry(bus, input) ? PanByte(bus, input) - kPanCentre : 0; }
  uint8_t InputBits(int32_t bus, int32_t input) const { return Entry(bus, input) ? Entry(bus, input)->bits : 0; }
  bool Muted(int32_t bus, int32_t input) const { return InputBits(bus, input) & kMute; }
  bool Soloed(int32_t bus, int32_t input) const { return InputBits(bus, input) & kSolo; }

  uint32_t BusLevel(int32_t bus) const { return ValidBus(bus) ? buses[bus].level : 0; }
  uint8_t BusByte(int32_t bus) const { return ValidBus(bus) ? buses[bus].destinationMute : 0; }
  int32_t BusDestination(int32_t bus) const { return BusByte(bus) & kDestinationMask; }
  bool BusMuted(int32_t bus) const { return BusByte(bus) & kBusMute; }

  bool Boost(int32_t input) const { return ValidSwitch(input) && (switches & (kBoost << input)); }
  bool InputLevel(int32_t input) const { return ValidSwitch(input) && (switches & (kInputLevel << input)); }
  bool IncludesComputerOutput() const { return switches & kComputerOutput; }
  bool InSync() const { return status & kInSync; }

  // Model 4's preamp byte of inputs 0-3.
  uint8_t PreampByte(int32_t input) const { return input >= 0 && input < kPreampInputs ? preamp[input] : 0; }
  int32_t PreampTrim(int32_t input) const { return PreampByte(input) & kPreampTrimMask; }
  bool PreampPad(int32_t input) const { return PreampByte(input) & kPreampPad; }
  bool PreampChanged(int32_t input) const { return PreampByte(input) & kPreampChanged; }

  // Byte 1 of the input's word: trim in dB (bits 0-4) and phase invert (bit 5).
  uint8_t TrimByte(int32_t input) const { return ValidInput(input) ? inputWords[input][1] : 0; }
  int32_t Trim(int32_t input) const { return TrimByte(input) & kTrimMask; }
  bool PhaseInverted(int32_t input) const { return TrimByte(input) & kPhase; }

  static constexpr bool ValidBus(int32_t bus) { return bus >= 0 && bus < kMixerBuses; }
  static constexpr bool ValidInput(int32_t input) { return input >= 0 && input < kMixerInputs; }
  static constexpr bool ValidSwitch(int32_t input) { return input >= 0 && input < kSwitchInputs; }

  MixerBusBlock buses[kMixerBuses];
  uint32_t switches;              // bits 0-7 boost, 8-15 input level, bit 16 includes the computer output
  uint32_t status;                // bit 0 in sync
  uint8_t preamp[kPreampInputs];  // model 4: bits 0-5 trim dB, bit 6 pad, bit 7 changed
  uint8_t inputWords[kMixerInputs][4];
};

// GetBusMeters: which bus to meter.
struct MeterRequest {
  uint32_t bus;
  uint32_t destination;
};

// GetBusMeters' answer: input levels by input number, then the master pair
// and its clip lamps.
struct BusMeters {
  static constexpr int kMasterLeft = 20, kMasterRight = 21, kClipLeft = 22, kClipRight = 23;
  uint32_t words[24];
};

// GetTalkbackInputs' answer.
struct TalkbackInputs {
  int32_t talkbackMic;  // input index; anything else (4095) none
  int32_t listenbackMic;
  uint8_t unused[96];
};

#pragma pack(pop)

static_assert(sizeof(MixerInputEntry) == 8);
static_assert(sizeof(MixerBusBlock) == 172);
static_assert(offsetof(MixerBusBlock, level) == 160 && offsetof(MixerBusBlock, destinationMute) == 164);
static_assert(sizeof(MixerSnapshot) == 780);
static_assert(offsetof(MixerSnapshot, switches) == 688);
static_assert(offsetof(MixerSnapshot, status) == 692);
static_assert(offsetof(MixerSnapshot, preamp) == 696);
static_assert(offsetof(MixerSnapshot, inputWords) == 700);
static_assert(sizeof(MeterRequest) == 8 && sizeof(BusMeters) == 96);
static_assert(sizeof(TalkbackInputs) == 104);
