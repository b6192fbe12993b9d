// Installing a driver package on the device nodes it serves.
#pragma once
#include "win32/setupapi.h"

#define INSTALLFLAG_FORCE 0x00000001
#define INSTALLFLAG_READONLY 0x00000002
#define INSTALLFLAG_NONINTERACTIVE 0x00000004

// Installs the INF at fullInfPath (an absolute path) on every present device
// node that has hardwareId among its hardware IDs (without regard to case):
// the INF is stored as for SetupCopyOEMInfW and becomes the nodes' driver.
// ERROR_NO_COMPAT_DRIVERS when no models line of the INF names the ID,
// ERROR_NO_SUCH_DEVINST when no node has it. Without INSTALLFLAG_FORCE a
// node whose stored driver has a newer DriverVer keeps it, and when every
// node does the call answers ERROR_NO_MORE_ITEMS. *rebootRequired (when
// given) is FALSE: the stand-in starts drivers at once.
BOOL UpdateDriverForPlugAndPlayDevicesW(HWND parent, LPCWSTR hardwareId, LPCWSTR fullInfPath, DWORD installFlags,
                                        PBOOL rebootRequired);
