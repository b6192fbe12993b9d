// Who may open a device created with a security descriptor.
#pragma once
#include "zelq/nt_pnp.h"

namespace zelq::nt {
// Devices made without one grant everyone.
bool SecurityGrants(PDEVICE_OBJECT device, const Requester& who);
}  // namespace zelq::nt
