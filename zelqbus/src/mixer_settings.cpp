/*
 * Builds the factory mix: bus 0 goes to destination 1, bus 1 to destination 2 and so on, and buses
 * past destinationCount get 0.
 */
#include "zelqbus/mixer_settings.h"

namespace zelqbus {

MixerSettings MixerSettings::Factory(uint32_t destinationCount) {
  MixerSettings m;
  for (uint32_t b = 0; b < kBusCount; ++b)
    m.buses[b].destination = static_cast<uint8_t>(b < destinationCount ? b + 1 : 0);
  return m;
}

}  // namespace zelqbus
