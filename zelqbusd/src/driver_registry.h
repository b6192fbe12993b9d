// The registry as the kernel host keeps it for the wave driver: the
// adapter's instance under the driver's service key, and the friendly names
// the port gave the wave devices under their device classes.
#pragma once
#include <cstdint>
#include <string>

namespace zelqbus {

// "ZELQBUS\FWA\<id>": the interface's device instance.
std::u16string InstanceOf(uint64_t interfaceId);

// The service key's Enum\0, as the Plug and Play manager writes it before
// it adds the driver's device.
void RecordWaveInstance(uint64_t interfaceId);

// The friendly name of the wave device `subdevice` of the adapter on the
// interface; empty when the port wrote none.
std::u16string WaveFriendlyName(uint64_t interfaceId, const std::u16string& subdevice, bool capture);

}  // namespace zelqbus
