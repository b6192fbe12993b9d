/*
 * Turns mixer state into parameter records for control surfaces. FirstPass reports the whole
 * state, for a surface that knows nothing yet; Differences compares two snapshots and reports what
 * changed, with the new values. Both go through AddInputOnBus and AddTrims, so a value is encoded
 * the same way in either case. The counts and the model code are read at construction, so an
 * object made before a device change still describes the old device.
 */
#include "SurfaceChanges.h"

#include <algorithm>

#include "FWMediator.h"

using namespace DorvelPlugInApi;

namespace {
constexpr int32_t kModel7Trims = 20;
constexpr int32_t kPadNotified = 64;
}  // namespace

// The counts bound loops that index a snapshot, so they are clamped to its limits; a negative
// count becomes 0 and those loops add nothing.
SurfaceChanges::SurfaceChanges(const FWMediator& model)
    : model_(model),
      buses_(std::clamp(model.BusCount(), 0, kMixerBuses)),
      inputs_(std::clamp(model.InputCount(), 0, kMixerInputs)),
      modelCode_(model.GetCurrentDevice().modelCode) {}

// The record starts zeroed, so a field not set here is 0. The wide value parameter takes signed
// and unsigned sources alike and is narrowed to 32 bits.
void SurfaceChanges::Add(Records& records, uint32_t scope, uint32_t kind, int32_t bus, int32_t channel, int64_t value) {
  SurfaceParameter p{};
  p.scope = scope;
  p.kind = kind;
  p.bus = bus;
  p.channel = channel;
  p.value = static_cast<int32_t>(value);
  records.push_back(p);
}

// FirstPass sets all three flags; Differences sets those whose part changed. Mute and solo share
// one flag, so a change in either reports both. A set mute is sent as 1, a set solo as 2.
void SurfaceChanges::AddInputOnBus(Records& records, const MixerSnapshot& state, int32_t b, int32_t i, bool fader,
                                   bool pan, bool switches) const {
  if (fader) Add(records, kScopeInput, kInputFader, b, i, state.Fader(b, i));
  if (pan) Add(records, kScopeInput, kInputPan, b, i, state.PanByte(b, i));
  if (switches) {
    Add(records, kScopeInput, kInputMute, b, i, state.Muted(b, i) ? 1 : 0);
    Add(records, kScopeInput, kInputSolo, b, i, state.Soloed(b, i) ? 2 : 0);
  }
}

void SurfaceChanges::AddTrims(Records& records, const MixerSnapshot& state, const MixerSnapshot* previous) const {
  // Models other than 4 and 7 add nothing here. Both loops run over fixed counts rather than
  // inputs_, and the bus is 0 because these values are kept per input.
  if (modelCode_ == 4) {
    for (int32_t i = 0; i < kPreampInputs; ++i) {
      // XOR leaves a bit set where the two bytes differ: 0x15 against 0x35 gives 0x20. Without a
      // previous snapshot, 0xFF marks all parts as changed.
      const uint8_t changed = previous ? state.PreampByte(i) ^ previous->PreampByte(i) : 0xFF;
      if (changed & MixerSnapshot::kPreampTrimMask)
        Add(records, kScopeInput, kInputTrim, 0, i, model_.TrimPositionIn(state, i));
      if (changed & MixerSnapshot::kPreampPad)
        Add(records, kScopeInput, kInputLevel, 0, i, state.PreampPad(i) ? kPadNotified : 0);
    }
  } else if (modelCode_ == 7) {
    for (int32_t i = 0; i < kModel7Trims; ++i) {
      const uint8_t changed = previous ? state.TrimByte(i) ^ previous->TrimByte(i) : 0xFF;
      if (changed & MixerSnapshot::kTrimMask)
        Add(records, kScopeInput, kInputTrim, 0, i, model_.TrimPositionIn(state, i));
      // Phase shares its byte with the trim, so each is tested through its own mask; a moved trim
      // alone adds no phase record.
      if (changed & MixerSnapshot::kPhase) Add(records, kScopeInput, kInputPhase, 0, i, state.PhaseInverted(i));
    }
  }
}

std::vector<SurfaceParameter> SurfaceChanges::FirstPass(const MixerSnapshot& state) const {
  Records records;
  for (int32_t b = 0; b < buses_; ++b) {
    for (int32_t i = 0; i < inputs_; ++i) AddInputOnBus(records, state, b, i, true, true, true);
    Add(records, kScopeBus, kBusMute, b, 0, state.BusMuted(b) ? MixerSnapshot::kBusMute : 0);
    Add(records, kScopeBus, kBusLevel, b, 0, state.BusLevel(b));
  }
  for (int32_t i = 0; i < kSwitchInputs; ++i) Add(records, kScopeInput, kInputBoost, 0, i, state.Boost(i));
  for (int32_t i = 0; i < kSwitchInputs; ++i) Add(records, kScopeInput, kInputLevel, 0, i, state.InputLevel(i));
  // Each bus's real destination: a surface must not show a routed bus as
  // disabled until its routing next changes.
  for (int32_t b = 0; b < buses_; ++b) Add(records, kScopeBus, kBusDestination, b, 0, state.BusDestination(b));
  AddTrims(records, state, nullptr);
  return records;
}

std::vector<SurfaceParameter> SurfaceChanges::Differences(const MixerSnapshot& previous,
                                                          const MixerSnapshot& fresh) const {
  Records records;
  // One test of the packed switch bits skips both loops when none of them moved, the usual case
  // between two snapshots.
  if ((previous.switches ^ fresh.switches) & MixerSnapshot::kSwitchMask) {
    for (int32_t i = 0; i < kSwitchInputs; ++i)
      if (previous.Boost(i) != fresh.Boost(i)) Add(records, kScopeInput, kInputBoost, 0, i, fresh.Boost(i));
    for (int32_t i = 0; i < kSwitchInputs; ++i)
      if (previous.InputLevel(i) != fresh.InputLevel(i))
        Add(records, kScopeInput, kInputLevel, 0, i, fresh.InputLevel(i));
  }
  for (int32_t b = 0; b < buses_; ++b) {
    for (int32_t i = 0; i < inputs_; ++i)
      AddInputOnBus(records, fresh, b, i, previous.Fader(b, i) != fresh.Fader(b, i),
                    previous.PanByte(b, i) != fresh.PanByte(b, i), previous.InputBits(b, i) != fresh.InputBits(b, i));
    if (previous.BusLevel(b) != fresh.BusLevel(b)) Add(records, kScopeBus, kBusLevel, b, 0, fresh.BusLevel(b));
    if (previous.BusMuted(b) != fresh.BusMuted(b))
      Add(records, kScopeBus, kBusMute, b, 0, fresh.BusMuted(b) ? MixerSnapshot::kBusMute : 0);
    if (previous.BusDestination(b) != fresh.BusDestination(b))
      Add(records, kScopeBus, kBusDestination, b, 0, fresh.BusDestination(b));
  }
  AddTrims(records, fresh, &previous);
  return records;
}
