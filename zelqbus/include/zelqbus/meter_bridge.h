// What the meters of an interface show, computed from the input signals and
// the running mix over the latest block of the sample clock, through the
// gains the bus sends to its outputs with (GainsOf): trim, pad, boost and
// phase, then fader, mute, solo and pan per input, the bus level and mute
// on the sum, talkback and listenback dimming the destinations they feed
// and adding their microphone. While the mixer's input includes the
// computer output, what the computer played into the pair of outputs a
// destination names joins the sum of the bus heard there, left to left and
// right to right, before the bus level.
#pragma once
#include <array>
#include <cstdint>

#include "zelqbus/dsp_mixer.h"
#include "zelqbus/played_audio.h"
#include "zelqbus/signal_bank.h"
#include "zelqbus/talkback.h"

namespace zelqbus {

// The words of GetBusMeters' answer (BusMeters): inputs, the bus left and
// right, then its clip lamps.
inline constexpr uint32_t kMeterWords = sizeof(BusMeters::words) / sizeof(BusMeters::words[0]);
inline constexpr uint32_t kMeterLeft = BusMeters::kMasterLeft;
inline constexpr uint32_t kMeterRight = BusMeters::kMasterRight;
inline constexpr uint32_t kClipLeft = BusMeters::kClipLeft;
inline constexpr uint32_t kClipRight = BusMeters::kClipRight;

enum ClipLamp : uint32_t { kClipOff = 0, kClipNow = 1, kClipHeld = 2 };

using MeterWords = std::array<uint32_t, kMeterWords>;
static_assert(sizeof(MeterWords) == sizeof(BusMeters));

// Samples in one meter block at the rate (a thirtieth of a second).
uint32_t MeterBlockLength(uint32_t rate);

class MeterBridge {
 public:
  // Meters of the bus as heard at the destination (1-based, 0 = none) over the
  // block ending at the clock position. Buses from activeBuses on (the DSP
  // runs fewer at high rates) read silent. Clipping of any bus latches its lamps.
  MeterWords Read(uint32_t bus, uint32_t destination, uint32_t activeBuses, const MixerSettings& mix,
                  const MixerLimits& limits, const Talkback& talk, SignalBank& signals, uint64_t position,
                  uint32_t rate, PlayedAudio* played = nullptr);

  // Peak of an input before the faders, Q15, over the same block; 0 for an
  // input that does not exist (a microphone of kNoMicInput).
  uint32_t InputPeak(uint32_t input, const MixerSettings& mix, const MixerLimits& limits, SignalBank& signals,
                     uint64_t position, uint32_t rate);

  void ClearClips() { held_ = {}; }

 private:
  // The bus's words with its clip lamps as of this block only. With
  // clipsOnly, a bus that cannot clip (by the peaks of its inputs) is not
  // mixed, and only its lamps are meant.
  MeterWords BusMeters(uint32_t bus, uint32_t destination, const MixerSettings& mix, const MixerLimits& limits,
                       const Talkback& talk, const SignalBank& signals, PlayedAudio* played, bool clipsOnly);

  std::array<std::array<bool, 2>, kBusCount> held_{};
};

}  // namespace zelqbus
