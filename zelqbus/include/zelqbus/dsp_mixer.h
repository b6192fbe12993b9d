// An interface's DSP mixer: what the setters change is staged, and becomes
// the running mix (what the mixer state shows and the meters hear) when the
// change is applied. A preset recall replaces the running mix at once.
#pragma once
#include <array>
#include <cstdint>

#include "zelqbus/device_config.h"
#include "zelqbus/mixer_settings.h"
#include "zelqbus/mixer_snapshot.h"
#include "zelqbus/status.h"
#include "zelqbus/talkback.h"

namespace zelqbus {

// What of the description the mixer checks values against.
struct MixerLimits {
  uint32_t inputCount = 0;
  uint32_t destinationCount = 0;
  std::array<uint8_t, kMaxMixInputs> trimRange{};
  bool preampTrims = false;
  bool phaseInvert = false;

  static MixerLimits Of(const DeviceDescription& d);
};

// Amplitude of a Q15 gain: (g / 0x8000)^2, so the dB value a fader shows is
// what the sound does.
double GainOf(uint32_t q15);
// What trim, pad, boost and phase make of an input before the faders.
double PreGain(const InputSettings& in);

// One bus as heard at a destination (1-based, 0 = none), what its meters and
// its outputs both follow. Per input: the gain past the fader (0 when muted
// or left out by a solo) and the share of it on either side after the pan
// (a balance law: centre is full level on both). The bus's sum takes its
// level and mute, dimmed by a talkback or listenback to the destination,
// whose microphones are added after it at their gain before the faders.
static_assert(kMaxMixInputs <= 32, "a bit per input");
struct BusGains {
  std::array<double, kMaxMixInputs> input{};
  std::array<double, kMaxMixInputs> left{};
  std::array<double, kMaxMixInputs> right{};
  double sum = 0.0;
  std::array<uint32_t, 2> mics{};
  std::array<double, 2> micGain{};
  uint32_t micCount = 0;
};
// Of the first `inputs` of the mixer, the gains of those whose bit is set
// in `heard` (the others read 0): silent inputs cost nothing.
BusGains GainsOf(const MixerSettings& mix, uint32_t bus, uint32_t destination, uint32_t inputs, uint32_t heard,
                 const Talkback& talk);

class DspMixer {
 public:
  explicit DspMixer(const MixerLimits& limits);

  const MixerLimits& Limits() const { return limits_; }

  // Setters: a value out of range (bus above 3, input past the count, gain
  // above unity, pan above 128, a switch the model lacks) is refused with
  // kBadParameter and stages nothing. Switch values: nonzero is on.
  Status SetSolo(uint32_t bus, uint32_t input, uint32_t on);
  Status SetMute(uint32_t bus, uint32_t input, uint32_t on);
  Status SetFader(uint32_t bus, uint32_t input, uint32_t level);
  Status SetPan(uint32_t bus, uint32_t input, uint32_t pan);
  // Boost and level switches exist on inputs 0-7; others accept and ignore them.
  Status SetBoost(uint32_t input, uint32_t on);
  Status SetLevelSwitch(uint32_t input, uint32_t on);
  // Pads: preamp models, inputs 0-3.
  Status SetPad(uint32_t input, uint32_t on);
  // Trim in dB up to the input's range: SetPreampTrim on preamp models,
  // SetInputTrim on the others.
  Status SetPreampTrim(uint32_t input, uint32_t dB);
  Status SetInputTrim(uint32_t input, uint32_t dB);
  Status SetPhaseInvert(uint32_t input, uint32_t on);
  Status SetBusMute(uint32_t bus, uint32_t on);
  Status SetBusLevel(uint32_t bus, uint32_t level);
  Status SetBusDestination(uint32_t bus, uint32_t destination);
  Status SetIncludeComputerOutput(uint32_t on);

  // The change bracket. Apply makes the staged settings the running mix and
  // answers whether the mix changed; it also works without Prepare.
  void Prepare() { prepared_ = true; }
  bool Prepared() const { return prepared_; }
  bool Apply();
  bool HasStagedChanges() const { return staged_ != running_; }

  // Replaces staged and running settings alike (preset recall, setup load).
  void Load(const MixerSettings& settings);

  const MixerSettings& Running() const { return running_; }
  const MixerSettings& Staged() const { return staged_; }

  // The image of the running mix. The preamp changed bits report changes
  // since the last ClearPreampChanges; ReadSnapshot clears them.
  MixerSnapshot Snapshot(bool locked) const;
  void ClearPreampChanges() { changedPreamps_ = 0; }
  MixerSnapshot ReadSnapshot(bool locked);

 private:
  bool ValidInput(uint32_t input) const { return input < limits_.inputCount; }
  Status Refuse() const { return Status::Error(Code::kBadParameter, file::kMixer); }
  Status Trim(uint32_t input, uint32_t dB);

  MixerLimits limits_;
  MixerSettings staged_;
  MixerSettings running_;
  bool prepared_ = false;
  uint8_t changedPreamps_ = 0;
};

}  // namespace zelqbus
