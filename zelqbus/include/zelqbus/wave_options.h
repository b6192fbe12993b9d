// The two options the driver keeps for the wave driver.
#pragma once

namespace zelqbus {

struct WaveOptions {
  bool syncDisabled = false;     // multichannel start synchronisation off
  bool fullWaveSupport = false;  // full wave support for legacy software
  bool operator==(const WaveOptions&) const = default;
};

}  // namespace zelqbus
