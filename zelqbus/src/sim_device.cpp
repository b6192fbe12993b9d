/*
 * Keeps the changeable state of one simulated interface and mixes its audio. Setters check their
 * arguments against the model's description or the mixer's limits before storing them. For audio,
 * RenderInputs fills one buffer per input, and MixOutputs collects, bus by bus, the scaled inputs
 * each output needs and then sums them. The block last rendered is remembered by start, count and
 * rate, so mixing the same block does not render it again. Meter and talkback readings use the
 * same running mixer settings and signals.
 */
#include "zelqbus/sim_device.h"

#include <algorithm>
#include <array>

namespace zelqbus {

namespace {

constexpr uint32_t kDoubleRate = 96000;

Status Refuse() { return Status::Error(Code::kBadParameter, file::kDevices); }

std::vector<AudioChannel> MakeChannels(const std::vector<ChannelGroup>& groups, IdKind kind, uint32_t slot) {
  std::vector<AudioChannel> out;
  for (auto& g : groups) {
    for (uint32_t n = 0; n < g.count; ++n) {
      AudioChannel c;
      // The id counts across groups while number restarts in each: with groups of 8 and 2, the
      // first channel of the second group gets index 8 in its id and number 0.
      c.id = MakeId(kind, slot, static_cast<uint32_t>(out.size()));
      c.group = g.name;
      c.groupSize = g.count;
      c.number = n;
      c.monitorCapable = kind == IdKind::kInput && g.monitorCapable;
      out.push_back(c);
    }
  }
  return out;
}

std::vector<TimecodePort> MakePorts(const std::vector<PortDescription>& ports, IdKind kind, uint32_t slot) {
  std::vector<TimecodePort> out;
  for (uint32_t i = 0; i < ports.size(); ++i) out.push_back({MakeId(kind, slot, i), ports[i].name, ports[i].hasLevel});
  return out;
}

}  // namespace

// The parameter is moved from, so the other initialisers read description_. That member must
// therefore be declared before those built from it, and mixer_ before presets_, talk_ and
// signals_. Options start at value 0, and the phones on destination 1, or 0 when there are no
// destinations.
SimDevice::SimDevice(DeviceDescription description, const DeviceConfig& flags, uint32_t slot)
    : description_(std::move(description)),
      slot_(slot),
      present_(flags.present),
      ready_(flags.ready),
      enabled_(flags.enabled),
      options_(description_.model.options.size(), 0),
      inputs_(MakeChannels(description_.model.inputs, IdKind::kInput, slot)),
      outputs_(MakeChannels(description_.model.outputs, IdKind::kOutput, slot)),
      phones_(description_.DestinationCount() ? 1 : 0),
      mixer_(MixerLimits::Of(description_)),
      presets_(description_.model.presetCount, mixer_.Running()),
      talk_(mixer_.Limits().inputCount, mixer_.Limits().destinationCount),
      signals_(mixer_.Limits().inputCount, description_.id) {
  played_.Resize(static_cast<uint32_t>(outputs_.size()));
  // Without this feature both port lists stay empty, even if the model names ports.
  if (description_.HasFeature(kFeatureSmpte)) {
    smpteSources_ = MakePorts(description_.model.smpteSources, IdKind::kSmpteSource, slot);
    smpteDestinations_ = MakePorts(description_.model.smpteDestinations, IdKind::kSmpteDestination, slot);
  }
}

Status SimDevice::OptionName(uint32_t option, std::string* name) const {
  if (option >= OptionCount()) return Refuse();
  *name = description_.model.options[option].name;
  return Status::Ok();
}

Status SimDevice::OptionValueName(uint32_t option, uint32_t value, std::string* name) const {
  // The option is tested first because the second test uses it as an index.
  if (option >= OptionCount() || value >= description_.model.options[option].values.size()) return Refuse();
  *name = description_.model.options[option].values[value];
  return Status::Ok();
}

Status SimDevice::Option(uint32_t option, uint32_t* value) const {
  if (option >= OptionCount()) return Refuse();
  *value = options_[option];
  return Status::Ok();
}

Status SimDevice::SetOption(uint32_t option, uint32_t value) {
  if (option >= OptionCount() || value >= description_.model.options[option].values.size()) return Refuse();
  options_[option] = value;
  return Status::Ok();
}

Status SimDevice::OpticalModeName(bool output, uint32_t index, std::string* name) const {
  auto& modes = output ? description_.model.opticalOutputModes : description_.model.opticalInputModes;
  if (index >= modes.size()) return Refuse();
  *name = modes[index];
  return Status::Ok();
}

Status SimDevice::OpticalMode(bool output, uint32_t* mode) const {
  auto& modes = output ? description_.model.opticalOutputModes : description_.model.opticalInputModes;
  // A model without modes in this direction has nothing to report, so the call is refused rather
  // than answered with 0.
  if (modes.empty()) return Refuse();
  *mode = output ? opticalOut_ : opticalIn_;
  return Status::Ok();
}

Status SimDevice::SetOpticalMode(bool output, uint32_t mode) {
  auto& modes = output ? description_.model.opticalOutputModes : description_.model.opticalInputModes;
  if (mode >= modes.size()) return Refuse();
  (output ? opticalOut_ : opticalIn_) = mode;
  return Status::Ok();
}

// The pointer refers to an element of inputs_ or outputs_; null means no channel has this id.
const AudioChannel* SimDevice::FindChannel(uint32_t id) const {
  for (auto* list : {&inputs_, &outputs_})
    for (auto& c : *list)
      if (c.id == id) return &c;
  return nullptr;
}

Status SimDevice::SetMonitorInput(uint32_t first, uint32_t second, uint32_t enable) {
  // Both channels must exist and allow monitoring to switch it on. Switching off takes the ids as
  // given.
  if (enable) {
    for (uint32_t id : {first, second}) {
      const AudioChannel* c = FindChannel(id);
      if (!c || !c->monitorCapable) return Refuse();
    }
  }
  monitor_ = {first, second, enable != 0};
  return Status::Ok();
}

Status SimDevice::SetPhonesAssignment(uint32_t destination) {
  // Destinations count from 1 and 0 is accepted as well, so the upper bound itself is valid: with
  // 4 destinations, 0 to 4 pass.
  if (destination > description_.DestinationCount()) return Refuse();
  phones_ = destination;
  return Status::Ok();
}

Status SimDevice::SetMainOutsVolume(uint32_t index) {
  if (index >= kMainOutsChoices) return Refuse();
  mainOuts_ = index;
  return Status::Ok();
}

Status SimDevice::ReadMeters(uint32_t bus, uint32_t destination, uint64_t position, uint32_t rate, MeterWords* words) {
  if (bus >= kBusCount || destination > mixer_.Limits().destinationCount)
    return Status::Error(Code::kBadParameter, file::kMixer);
  *words = meters_.Read(bus, destination, ActiveBuses(rate), mixer_.Running(), mixer_.Limits(), talk_, signals_,
                        position, rate, &played_);
  return Status::Ok();
}

TalkbackInputs SimDevice::ReadTalkbackInputs(uint64_t position, uint32_t rate) {
  TalkbackInputs t;
  t.talkbackMic = talk_.MicInput(TalkPath::kTalkback);
  t.listenbackMic = talk_.MicInput(TalkPath::kListenback);
  t.talkbackLevel = meters_.InputPeak(t.talkbackMic, mixer_.Running(), mixer_.Limits(), signals_, position, rate);
  t.listenbackLevel = meters_.InputPeak(t.listenbackMic, mixer_.Running(), mixer_.Limits(), signals_, position, rate);
  return t;
}

void SimDevice::RenderInputs(uint64_t start, uint32_t count, uint32_t rate) {
  const uint32_t n = std::min(mixer_.Limits().inputCount, signals_.Count());
  spans_.resize(n);
  heard_.assign(n, false);
  for (uint32_t i = 0; i < n; ++i) {
    spans_[i].resize(count);
    heard_[i] = signals_.RenderSpan(i, start, count, rate, spans_[i].data());
  }
  // Recorded once the buffers are filled; MixOutputs compares it with its own arguments to decide
  // whether they can be reused.
  span_ = {start, count, rate};
}

// Null for an index out of range and for an input whose RenderSpan returned false. The pointer
// leads into spans_, so its contents last only until the next RenderInputs.
const float* SimDevice::InputSpan(uint32_t input) const {
  return input < heard_.size() && heard_[input] ? spans_[input].data() : nullptr;
}

void SimDevice::MixOutputs(uint64_t start, uint32_t count, uint32_t rate, std::vector<OutputMix>* outputs) {
  if (!(span_ == Span{start, count, rate})) RenderInputs(start, count, rate);
  outputs->resize(outputs_.size());
  sends_.resize(outputs_.size());
  // Reset before the early return below, so an output that nothing reaches ends up with no added
  // samples and the computer's signal at full level.
  for (OutputMix& o : *outputs) o.added.clear(), o.computer = 1.0;
  for (auto& terms : sends_) terms.clear();
  const MixerSettings& mix = mixer_.Running();
  const auto inputs = static_cast<uint32_t>(heard_.size());
  uint32_t heard = 0;
  // One bit per input in a 32-bit word, so the shift needs input indexes below 32.
  for (uint32_t i = 0; i < inputs; ++i) heard |= (heard_[i] ? 1u : 0u) << i;
  if (!heard && !mix.includeComputerOutput) return;

  // The outputs a bus reaches: its destination's pair.
  auto reached = [&](uint32_t bus, uint32_t side) -> OutputMix* {
    const uint32_t d = mix.buses[bus].destination;
    // Destination d feeds outputs 2(d-1) and 2(d-1)+1: destination 3 feeds 4 on the left and 5 on
    // the right. Destination 0 and numbers past the limit reach nothing.
    if (d == 0 || d > mixer_.Limits().destinationCount || 2 * (d - 1) + side >= outputs_.size()) return nullptr;
    return &(*outputs)[2 * (d - 1) + side];
  };
  const uint32_t buses = ActiveBuses(rate);
  // Taken in, the computer's output reaches its outputs only through the buses.
  if (mix.includeComputerOutput)
    for (uint32_t b = 0; b < buses; ++b)
      for (uint32_t side = 0; side < 2; ++side)
        if (OutputMix* o = reached(b, side)) o->computer = 0.0;

  // A destination hears a microphone once, however many buses reach it.
  std::array<bool, kMaxDestinations + 1> micsSent{};
  for (uint32_t b = 0; b < buses; ++b) {
    const uint32_t d = mix.buses[b].destination;
    const BusGains gains = GainsOf(mix, b, d, inputs, heard, talk_);
    for (uint32_t side = 0; side < 2; ++side) {
      OutputMix* o = reached(b, side);
      if (!o) continue;
      // sends_ runs parallel to *outputs, so the pointer difference gives the index of the
      // matching term list.
      std::vector<SampleTerm>& terms = sends_[static_cast<size_t>(o - outputs->data())];
      const auto& share = side ? gains.right : gains.left;
      for (uint32_t i = 0; i < inputs; ++i)
        if (share[i] != 0.0 && gains.sum != 0.0)
          terms.push_back({spans_[i].data(), static_cast<float>(share[i]), static_cast<float>(gains.sum)});
      if (!micsSent[d])
        for (uint32_t m = 0; m < gains.micCount; ++m)
          if (heard_[gains.mics[m]])
            terms.push_back({spans_[gains.mics[m]].data(), static_cast<float>(gains.micGain[m]), 1.0f});
      // Shares add up when several buses reach one output: two with a sum of 0.5 each give 1.0.
      // The zeroing above has to finish for all buses first, or a later bus would wipe an earlier
      // one's share.
      if (mix.includeComputerOutput) o->computer += gains.sum;
    }
    // Set after both sides are done. Setting it inside the side loop would send the microphones to
    // the left output only.
    if (reached(b, 0) || reached(b, 1)) micsSent[d] = true;
  }
  // Summing waits until all buses have added their terms, so each output takes a single pass over
  // its samples.
  for (size_t out = 0; out < sends_.size(); ++out) {
    if (sends_[out].empty()) continue;
    (*outputs)[out].added.resize(count);
    SumTerms(sends_[out].data(), sends_[out].size(), count, (*outputs)[out].added.data());
  }
}

uint32_t SimDevice::ActiveBuses(uint32_t rate) const {
  // 96000 itself still runs every bus; above it the model's highRateBuses applies, capped at
  // kBusCount.
  return rate <= kDoubleRate ? kBusCount : std::min(description_.model.highRateBuses, kBusCount);
}

}  // namespace zelqbus
