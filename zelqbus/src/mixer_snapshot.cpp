/*
 * Packs the mixer settings into the fixed layout of a MixerSnapshot, folding the flags into bits
 * beside the values they belong to. Buses are filled first, then the switch word and status, then
 * each input's trim and phase. A trim goes to exactly one place: the preamp byte or the input
 * word.
 */
#include "zelqbus/mixer_snapshot.h"

#include <algorithm>
#include <cstring>

namespace zelqbus {

MixerSnapshot BuildSnapshot(const MixerSettings& s, bool locked, bool preampTrims, uint8_t changedPreamps) {
  using M = MixerSnapshot;
  MixerSnapshot out;
  // The switch bits below are OR-ed in and some preamp bytes may never be assigned, so everything
  // has to start from zero.
  std::memset(&out, 0, sizeof out);
  for (uint32_t b = 0; b < kBusCount; ++b) {
    const BusSettings& bus = s.buses[b];
    for (uint32_t i = 0; i < kMaxMixInputs; ++i) {
      const InputOnBus& in = bus.inputs[i];
      out.buses[b].inputs[i].fader = in.fader;
      out.buses[b].inputs[i].pan = in.pan;
      out.buses[b].inputs[i].bits = static_cast<uint8_t>((in.mute ? M::kMute : 0) | (in.solo ? M::kSolo : 0));
    }
    out.buses[b].level = bus.level;
    out.buses[b].destinationMute =
        static_cast<uint8_t>((bus.destination & M::kDestinationMask) | (bus.mute ? M::kBusMute : 0));
  }
  for (uint32_t i = 0; i < kSwitchInputs; ++i) {
    if (s.inputs[i].boost) out.switches |= M::kBoost << i;
    if (s.inputs[i].levelSwitch) out.switches |= M::kInputLevel << i;
  }
  if (s.includeComputerOutput) out.switches |= M::kComputerOutput;
  out.status = locked ? M::kInSync : 0;
  for (uint32_t i = 0; i < kMaxMixInputs; ++i) {
    const InputSettings& in = s.inputs[i];
    const bool trimInPreamp = preampTrims && i < kPreampInputs;
    // The trim is clamped to its mask rather than cut by it, so a value one too large gives the
    // maximum instead of wrapping to 0.
    if (trimInPreamp) {
      out.preamp[i] =
          static_cast<uint8_t>(std::min<uint32_t>(in.trim, M::kPreampTrimMask) | (in.pad ? M::kPreampPad : 0) |
                               ((changedPreamps >> i) & 1 ? M::kPreampChanged : 0));
    }
    // Zero here when the preamp byte already carries the trim, so that it is not reported twice.
    uint8_t trim = trimInPreamp ? 0 : static_cast<uint8_t>(std::min<uint32_t>(in.trim, M::kTrimMask));
    out.inputWords[i][1] = static_cast<uint8_t>(trim | (in.phaseInvert ? M::kPhase : 0));
  }
  return out;
}

}  // namespace zelqbus
