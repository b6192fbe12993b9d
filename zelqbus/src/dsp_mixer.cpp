/*
 * Holds the mixer's settings twice and works out gains from a set of them. Setters check a request
 * and change only staged_; Apply copies that to running_, which snapshots are built from. Preamp
 * changes gather in a bit mask from Apply to Apply until ReadSnapshot has reported them. GainsOf
 * stands apart from this state and computes one bus from the settings it is handed.
 */
#include "zelqbus/dsp_mixer.h"

#include <algorithm>
#include <cmath>

namespace zelqbus {

namespace {

constexpr double kPadGain = 0.1;    // -20 dB
constexpr double kBoostGain = 2.0;  // +6 dB

// Trims are whole dB in a byte: their gains are worked out once.
double TrimGain(uint8_t trim) {
  static const std::array<double, 256> gains = [] {
    std::array<double, 256> g{};
    // 20 dB gives 10, 40 dB gives 100.
    for (size_t t = 0; t < g.size(); ++t) g[t] = std::pow(10.0, static_cast<double>(t) / 20.0);
    return g;
  }();
  return gains[trim];
}

}  // namespace

double GainOf(uint32_t q15) {
  // Squaring shapes the fader's curve: half of kUnityGain gives 0.25, about -12 dB. Larger values
  // count as unity.
  double g = static_cast<double>(std::min(q15, kUnityGain)) / kUnityGain;
  return g * g;
}

double PreGain(const InputSettings& in) {
  // The factors multiply, so a 20 dB trim with the pad on comes to 10 * 0.1 = 1. Phase inversion
  // makes the gain negative, and callers must keep the sign.
  double g = TrimGain(in.trim);
  if (in.pad) g *= kPadGain;
  if (in.boost) g *= kBoostGain;
  if (in.phaseInvert) g = -g;
  return g;
}

BusGains GainsOf(const MixerSettings& mix, uint32_t bus, uint32_t destination, uint32_t inputs, uint32_t heard,
                 const Talkback& talk) {
  BusGains gains;
  // A bus out of range gets the default gains.
  if (bus >= kBusCount) return gains;
  const BusSettings& b = mix.buses[bus];
  inputs = std::min(inputs, kMaxMixInputs);
  bool anySolo = false;
  // One solo silences the bus's inputs that are not soloed. A soloed input that is also muted
  // still counts, so alone it leaves no input heard.
  for (uint32_t i = 0; i < inputs; ++i) anySolo |= b.inputs[i].solo;
  for (uint32_t i = 0; i < inputs; ++i) {
    const InputOnBus& in = b.inputs[i];
    // Bit i of heard stands for input i.
    if (!(heard >> i & 1) || in.mute || (anySolo && !in.solo)) continue;
    const double g = PreGain(mix.inputs[i]) * GainOf(in.fader);
    gains.input[i] = g;
    // Each side falls off only near the far end: right is 0 at pan 0, 0.25 at 16 and full from 64
    // up, and left mirrors it from kPanMax down.
    gains.left[i] = g * std::min(1.0, (kPanMax - in.pan) / 64.0);
    gains.right[i] = g * std::min(1.0, in.pan / 64.0);
  }
  double dim = 1.0;
  for (TalkPath p : {TalkPath::kTalkback, TalkPath::kListenback}) {
    if (!talk.On(p) || !talk.FeedsDestinationNumber(p, destination)) continue;
    // The stronger dim wins and they do not add up: 0.5 and 0.25 give 0.25. The setting is scaled
    // to fader units first, so it follows the same squared curve.
    dim = std::min(dim, GainOf(talk.Dim(p) * (kUnityGain / kDimMax)));
    const uint32_t mic = talk.MicInput(p);
    // A microphone outside the inputs adds nothing, though its path still dims. Its gain leaves
    // out fader, mute and solo.
    if (mic < inputs) {
      gains.mics[gains.micCount] = mic;
      gains.micGain[gains.micCount++] = PreGain(mix.inputs[mic]);
    }
  }
  // Mute, level and dim act on the bus as a whole and are kept out of the input gains.
  gains.sum = (b.mute ? 0.0 : GainOf(b.level)) * dim;
  return gains;
}

MixerLimits MixerLimits::Of(const DeviceDescription& d) {
  MixerLimits l;
  l.inputCount = std::min(d.MixInputCount(), kMaxMixInputs);
  l.destinationCount = std::min(d.DestinationCount(), kMaxDestinations);
  // Filled for the highest possible input count, so Trim can look up whichever input passes its
  // check.
  for (uint32_t i = 0; i < kMaxMixInputs; ++i) l.trimRange[i] = static_cast<uint8_t>(d.TrimRange(i));
  l.preampTrims = d.model.preampTrims;
  l.phaseInvert = d.model.phaseInvert;
  return l;
}

// Both copies start equal, so Apply reports no change until a setter has made one.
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
  // Inputs from kSwitchInputs up have no such switch: the call succeeds and changes nothing.
  if (input < kSwitchInputs) staged_.inputs[input].boost = on != 0;
  return Status::Ok();
}

Status DspMixer::SetLevelSwitch(uint32_t input, uint32_t on) {
  if (!ValidInput(input)) return Refuse();
  if (input < kSwitchInputs) staged_.inputs[input].levelSwitch = on != 0;
  return Status::Ok();
}

Status DspMixer::SetPad(uint32_t input, uint32_t on) {
  // The pad exists only on models with preamp trims, and there only on the first kPreampInputs
  // inputs.
  if (!limits_.preampTrims || input >= kPreampInputs || !ValidInput(input)) return Refuse();
  staged_.inputs[input].pad = on != 0;
  return Status::Ok();
}

Status DspMixer::Trim(uint32_t input, uint32_t dB) {
  if (!ValidInput(input) || dB > limits_.trimRange[input]) return Refuse();
  staged_.inputs[input].trim = static_cast<uint8_t>(dB);
  return Status::Ok();
}

// A device takes either this call or SetInputTrim, never both, and the two write the same trim.
Status DspMixer::SetPreampTrim(uint32_t input, uint32_t dB) { return limits_.preampTrims ? Trim(input, dB) : Refuse(); }

Status DspMixer::SetInputTrim(uint32_t input, uint32_t dB) { return limits_.preampTrims ? Refuse() : Trim(input, dB); }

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
  // The count itself is allowed: with 4 destinations, 0 to 4 are accepted and 5 is refused.
  if (bus >= kBusCount || destination > limits_.destinationCount) return Refuse();
  staged_.buses[bus].destination = static_cast<uint8_t>(destination);
  return Status::Ok();
}

Status DspMixer::SetIncludeComputerOutput(uint32_t on) {
  staged_.includeComputerOutput = on != 0;
  return Status::Ok();
}

bool DspMixer::Apply() {
  // Cleared even when nothing has changed.
  prepared_ = false;
  if (staged_ == running_) return false;
  // Must run before running_ is overwritten, as it compares the two. A change on input 1 sets bit
  // 1, and bits from earlier calls stay set.
  if (limits_.preampTrims) {
    for (uint32_t i = 0; i < kPreampInputs; ++i)
      if (staged_.inputs[i].trim != running_.inputs[i].trim || staged_.inputs[i].pad != running_.inputs[i].pad)
        changedPreamps_ |= static_cast<uint8_t>(1u << i);
  }
  running_ = staged_;
  return true;
}

void DspMixer::Load(const MixerSettings& settings) {
  // Marks every preamp as changed, whatever it was set to before.
  if (limits_.preampTrims) changedPreamps_ = (1u << kPreampInputs) - 1;
  staged_ = running_ = settings;
  prepared_ = false;
}

MixerSnapshot DspMixer::Snapshot(bool locked) const {
  return BuildSnapshot(running_, locked, limits_.preampTrims, changedPreamps_);
}

MixerSnapshot DspMixer::ReadSnapshot(bool locked) {
  // Taken before the changes are cleared, so the snapshot still carries them. Plain Snapshot
  // leaves them for a later read.
  MixerSnapshot s = Snapshot(locked);
  ClearPreampChanges();
  return s;
}

}  // namespace zelqbus
