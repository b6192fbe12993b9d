// The mixer state that GetMixerState hands to the programs, built from the
// running settings (the block's layout is the programs' MixerSnapshot).
#pragma once
#include <cstdint>

#include "MixerSnapshot.h"
#include "zelqbus/mixer_settings.h"

namespace zelqbus {

// The image of the settings. preampTrims: inputs 0-3 report their trim and
// pad in the preamp bytes; changedPreamps marks those that changed (bit i).
MixerSnapshot BuildSnapshot(const MixerSettings& settings, bool locked, bool preampTrims, uint8_t changedPreamps);

}  // namespace zelqbus
