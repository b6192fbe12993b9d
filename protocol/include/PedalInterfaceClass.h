// The device-interface class the bus driver announces for each interface
// that arrives or leaves: the pedal service listens for its arrival to sign in
// again after a plug. Header-only; needs the platform's GUID type.
#pragma once
#include "win32/guid.h"

inline constexpr GUID kPedalInterfaceClass = {
    0x6A1D3E58, 0x0C94, 0x4B27, {0x9F, 0x8E, 0x25, 0xB7, 0x1C, 0x0D, 0x4A, 0x93}};
