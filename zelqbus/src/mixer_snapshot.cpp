#include "zelqbus/mixer_snapshot.h"

#include <algorithm>
#include <cstring>

namespace zelqbus {

MixerSnapshot BuildSnapshot(const MixerSettings& s, bool locked, bool preampTrims, uint8_t changedPreamps) {
  MixerSnapshot out;
  std::memset(&out, 0, sizeof out);
  for (uint32_t b = 0; b < kBusCount; ++b) {
    const BusSettings& bus = s.buses[b];
    for (uint32_t i = 0; i < kMaxMixInputs; ++i) {
      const InputOnBus& in = bus.inputs[i];
      out.buses[b].inputs[i].fader = in.fader;
      out.buses[b].inputs[i].pan = in.pan;
      out.buses[b].inputs[i].bits = static_cast<uint8_t>((in.mute ? kInputMuteBit : 0) | (in.solo ? kInputSoloBit : 0));
    }
    out.buses[b].level = bus.level;
    out.buses[b].destinationAndMute = static_cast<uint8_t>((bus.destination & 0x0F) | (bus.mute ? kBusMuteBit : 0));
  }
  for (uint32_t i = 0; i < kSwitchedInputs; ++i) {
    if (s.inputs[i].boost) out.switches |= kBoostBit0 << i;
    if (s.inputs[i].levelSwitch) out.switches |= kLevelBit0 << i;
  }
  if (s.includeComputerOutput) out.switches |= kComputerOutputBit;
  out.status = locked ? kStatusLocked : 0;
  for (uint32_t i = 0; i < kMaxMixInputs; ++i) {
    const InputSettings& in = s.inputs[i];
    if (preampTrims && i < kPreampInputs) {
      out.preamps[i] = static_cast<uint8_t>((std::min<uint32_t>(in.trim, kPreampTrimMask)) | (in.pad ? kPreampPadBit : 0) |
                                            ((changedPreamps >> i) & 1 ? kPreampChangedBit : 0));
    }
    bool trimInPreamp = preampTrims && i < kPreampInputs;
    uint8_t trim = trimInPreamp ? 0 : static_cast<uint8_t>(std::min<uint32_t>(in.trim, kTrimMask));
    out.inputWords[i][1] = static_cast<uint8_t>(trim | (in.phaseInvert ? kPhaseInvertBit : 0));
  }
  return out;
}

}  // namespace zelqbus
