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
