#include "zelqbus/dsp_mixer.h"

#include <algorithm>

namespace zelqbus {

MixerLimits MixerLimits::Of(const DeviceDescription& d) {
  MixerLimits l;
  l.inputCount = std::min(d.MixInputCount(), kMaxMixInputs);
  l.destinationCount = std::min(d.DestinationCount(), kMaxDestinations);
  for (uint32_t i = 0; i < kMaxMixInputs; ++i) l.trimRange[i] = static_cast<uint8_t>(d.TrimRange(i));
  l.preampTrims = d.model.preampTrims;
  l.phaseInvert = d.model.phaseInvert;
  return l;
}

DspMixer::DspMixer(const MixerLimits& limits)
    : limits_(limits), staged_(MixerSettings::Factory(limits.destinationCount)), running_(staged_) {}

Status DspMixer::SetSolo(uint32_t bus, uint32_t input, uint32_t on) {
  if (bus >= kBusCount || !ValidInput(input)) return Refuse();
  staged_.buses[bus].inputs[input].solo = on != 0;
  return Status::Ok();
}

Status DspMixer::SetMute(uint32_t bus, uint32_t input, uint32_t on) {
  if (bus >= kBusCount || !ValidInput(input)) return Refuse();
  staged_.buses[bus].inputs[input].mute = on != 0;
  return Status::Ok();
}

Status DspMixer::SetFader(uint32_t bus, uint32_t input, uint32_t level) {
  if (bus >= kBusCount || !ValidInput(input) || level > kUnityGain) return Refuse();
  staged_.buses[bus].inputs[input].fader = level;
  return Status::Ok();
}

Status DspMixer::SetPan(uint32_t bus, uint32_t input, uint32_t pan) {
  if (bus >= kBusCount || !ValidInput(input) || pan > kPanMax) return Refuse();
  staged_.buses[bus].inputs[input].pan = static_cast<uint8_t>(pan);
  return Status::Ok();
}

Status DspMixer::SetBoost(uint32_t input, uint32_t on) {
  if (!ValidInput(input)) return Refuse();
  if (input < kSwitchInputs) staged_.inputs[input].boost = on != 0;
  return Status::Ok();
}

Status DspMixer::SetLevelSwitch(uint32_t input, uint32_t on) {
  if (!ValidInput(input)) return Refuse();
  if (input < kSwitchInputs) staged_.inputs[input].levelSwitch = on != 0;
  return Status::Ok();
}

Status DspMixer::SetPad(uint32_t input, uint32_t on) {
  if (!limits_.preampTrims || input >= kPreampInputs || !ValidInput(input)) return Refuse();
  staged_.inputs[input].pad = on != 0;
  return Status::Ok();
}

Status DspMixer::Trim(uint32_t input, uint32_t dB) {
  if (!ValidInput(input) || dB > limits_.trimRange[input]) return Refuse();
  staged_.inputs[input].trim = static_cast<uint8_t>(dB);
  return Status::Ok();
}

Status DspMixer::SetPreampTrim(uint32_t input, uint32_t dB) {
  return limits_.preampTrims ? Trim(input, dB) : Refuse();
}

Status DspMixer::SetInputTrim(uint32_t input, uint32_t dB) {
  return limits_.preampTrims ? Refuse() : Trim(input, dB);
}

Status DspMixer::SetPhaseInvert(uint32_t input, uint32_t on) {
  if (!limits_.phaseInvert || !ValidInput(input)) return Refuse();
  staged_.inputs[input].phaseInvert = on != 0;
  return Status::Ok();
}

Status DspMixer::SetBusMute(uint32_t bus, uint32_t on) {
  if (bus >= kBusCount) return Refuse();
  staged_.buses[bus].mute = on != 0;
  return Status::Ok();
}

Status DspMixer::SetBusLevel(uint32_t bus, uint32_t level) {
  if (bus >= kBusCount || level > kUnityGain) return Refuse();
  staged_.buses[bus].level = level;
  return Status::Ok();
}

Status DspMixer::SetBusDestination(uint32_t bus, uint32_t destination) {
  if (bus >= kBusCount || destination > limits_.destinationCount) return Refuse();
  staged_.buses[bus].destination = static_cast<uint8_t>(destination);
  return Status::Ok();
}

Status DspMixer::SetIncludeComputerOutput(uint32_t on) {
  staged_.includeComputerOutput = on != 0;
  return Status::Ok();
}

bool DspMixer::Apply() {
  prepared_ = false;
  if (staged_ == running_) return false;
  if (limits_.preampTrims) {
    for (uint32_t i = 0; i < kPreampInputs; ++i)
      if (staged_.inputs[i].trim != running_.inputs[i].trim || staged_.inputs[i].pad != running_.inputs[i].pad)
        changedPreamps_ |= static_cast<uint8_t>(1u << i);
  }
  running_ = staged_;
  return true;
}

void DspMixer::Load(const MixerSettings& settings) {
  if (limits_.preampTrims) changedPreamps_ = (1u << kPreampInputs) - 1;
  staged_ = running_ = settings;
  prepared_ = false;
}

MixerSnapshot DspMixer::Snapshot(bool locked) const {
  return BuildSnapshot(running_, locked, limits_.preampTrims, changedPreamps_);
}

MixerSnapshot DspMixer::ReadSnapshot(bool locked) {
  MixerSnapshot s = Snapshot(locked);
  ClearPreampChanges();
  return s;
}

}  // namespace zelqbus
