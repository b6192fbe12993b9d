// What the stand-in's parts keep per device, dropped when it is deleted.
#pragma once
#include "wdm.h"

namespace zelq::nt {

// Called by IoDeleteDevice before the device goes.
void DeviceDeleted(PDEVICE_OBJECT device);

void ForgetPowerState(PDEVICE_OBJECT device);
void ForgetDeviceInterfaces(PDEVICE_OBJECT device);
void ForgetDeviceSecurity(PDEVICE_OBJECT device);

}  // namespace zelq::nt
