// What the bus driver does when a device is plugged or unplugged, without a
// window of its own.
#pragma once
#include <string>

#include "win32/guid.h"

namespace zelq {

// Tells every process of the machine that a device interface of the class
// arrived or went; windows registered for the class receive WM_DEVICECHANGE.
// `name` is the interface's path (UTF-8). False when nothing could be told.
bool PublishDeviceInterfaceChange(const GUID& interfaceClass, bool arrival, const std::string& name);

}  // namespace zelq
