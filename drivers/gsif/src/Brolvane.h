// The driver shell's shared parts: the device extension, the remove lock,
// registration of the GSIF interface and the dispatch routines.
#pragma once
#include "wdm.h"

namespace brolvane {

class CGSIFInterface;

inline constexpr ULONG kPoolTag = ZelqPoolTag("ZELQ");

enum PnpState : ULONG {
  kStopped = 0,
  kStarted = 1,
  kStopPending = 2,
  kRemovePending = 3,
  kSurpriseRemoved = 4,
  kRemoved = 5,
};

// Requests hold it while they run and open handles for their life;
// removal waits until nothing holds it.
struct RemoveLock {
  BOOLEAN removing;
  LONG count;  // 1 at creation
  KEVENT event;
};

RemoveLock* CreateRemoveLock();
void FreeRemoveLock(RemoveLock* lock);
// False once removal began (nothing is then held).
bool AcquireRemoveLock(RemoveLock* lock);
void ReleaseRemoveLock(RemoveLock* lock);

struct GsifDeviceExtension {
  PDEVICE_OBJECT device;
  PDEVICE_OBJECT lowerDevice;
  RemoveLock* removeLock;
  PDEVICE_OBJECT physicalDevice;
  ULONG pnpState;
  ULONG savedPnpState;
  ULONG devicePowerState;
  ULONG systemPowerState;
  DEVICE_CAPABILITIES capabilities;
  LONG gsifRegistered;
  CGSIFInterface* gsifInterface;
  UNICODE_STRING interfaceLink;
};

// Driver-wide.
extern bool legacyPower;

GsifDeviceExtension* ExtensionOf(PDEVICE_OBJECT device);

NTSTATUS PassDown(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS CompleteRequest(PIRP irp, NTSTATUS status);
// Sends the request down and waits for the lower driver's answer; the
// caller completes the request.
NTSTATUS ForwardAndWait(GsifDeviceExtension* extension, PIRP irp);

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp);

// Registration of the GSIF interface, at most once per change.
NTSTATUS RegisterGsif(PDEVICE_OBJECT device);
void DisableGsif(PDEVICE_OBJECT device);

// GsifInterface.cpp
bool RegisterGsifInterface(PDEVICE_OBJECT physicalDevice, GsifDeviceExtension* extension);
void UnregisterGsifInterface(GsifDeviceExtension* extension);
NTSTATUS GetInterface(void* record, void* deviceExtension);

}  // namespace brolvane
