// The driver object, its device on the interface's physical device, the
// create and close count, and the Plug and Play state machine.
#include "Brolvane.h"
#include "brolvane/driver.h"

namespace brolvane {

// Set once in BrolvaneDriverEntry, before any device exists.
bool legacyPower = false;

namespace {

LONG openCount = 0;  // for the trace only

// Only the system and administrators open the device: every request it
// does not handle reaches the bus driver, and an open handle holds up
// the device's removal.
constexpr char16_t kDeviceSecurity[] = u"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr char16_t kDeviceName[] = u"\\DosDevices\\VADUD60";

// Marks a file object whose create holds the remove lock.
void* const kHoldsLock = reinterpret_cast<void*>(uintptr_t{1});

void Unload(PDRIVER_OBJECT) {
  DbgPrint("Unloading GSIF\n");
  LARGE_INTEGER second;
  // One second: the unit is 100 ns, and a negative value means a time relative to now.
  second.QuadPart = -10'000'000;
  KeDelayExecutionThread(KernelMode, FALSE, &second);
  DbgPrint("Exit Unloading GSIF\n");
}

NTSTATUS HwAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice) {
  DbgPrint("GSIF: HwAddDevice\r\n");
  UNICODE_STRING name, security;
  RtlInitUnicodeString(&name, kDeviceName);
  RtlInitUnicodeString(&security, kDeviceSecurity);
  PDEVICE_OBJECT device;
  // TRUE makes the device exclusive, so one handle can be open at a time. The extension is
  // allocated with the device object and goes away with it.
  if (!NT_SUCCESS(IoCreateDeviceSecure(driver, sizeof(GsifDeviceExtension), &name, FILE_DEVICE_UNKNOWN, 0, TRUE,
                                       &security, nullptr, &device))) {
    DbgPrint("HwAddDevice IoCreateDevice failed\n");
    return STATUS_NO_SUCH_DEVICE;
  }
  auto* e = static_cast<GsifDeviceExtension*>(device->DeviceExtension);
  RtlZeroMemory(e, sizeof *e);
  e->device = device;
  device->Flags |= DO_DIRECT_IO | DO_POWER_PAGABLE;
  // Made before the device joins the stack, since DispatchPnp takes this lock for every request.
  e->removeLock = CreateRemoveLock();
  if (!e->removeLock) {
    IoDeleteDevice(device);
    return STATUS_UNSUCCESSFUL;
  }
  e->physicalDevice = physicalDevice;
  e->pnpState = kStopped;
  e->gsifRegistered = 0;
  e->systemPowerState = PowerSystemWorking;
  e->devicePowerState = PowerDeviceD0;
  POWER_STATE d0;
  d0.DeviceState = PowerDeviceD0;
  PoSetPowerState(device, DevicePowerState, d0);
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  // Without a physical device there is nothing to attach to; lowerDevice stays null from the
  // zeroing above, and PassDown then completes requests itself.
  if (physicalDevice) {
    e->lowerDevice = IoAttachDeviceToDeviceStack(device, physicalDevice);
    if (!e->lowerDevice) {
      DbgPrint("GSIF: No lower Driver: \r\n");
      // Freed before the device is deleted, because the pointer to the lock lies in the device's
      // own extension.
      FreeRemoveLock(e->removeLock);
      IoDeleteDevice(device);
      return STATUS_NO_SUCH_DEVICE;
    }
  }
  return STATUS_SUCCESS;
}

// Serves both ends of a handle's life: create takes the remove lock and close gives it back, so
// Remove waits for open handles. Both are completed here and do not reach the lower driver.
NTSTATUS HwDispatchlCreateClose(PDEVICE_OBJECT device, PIRP irp) {
  DbgPrint("HwDispatchlCreateClose \r\n");
  GsifDeviceExtension* e = ExtensionOf(device);
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  PFILE_OBJECT file = location->FileObject;
  if (location->MajorFunction == IRP_MJ_CREATE) {
    // A handle opened while the device goes would outlive it.
    if (!AcquireRemoveLock(e->removeLock)) return CompleteRequest(irp, STATUS_DELETE_PENDING);
    if (file) file->FsContext2 = kHoldsLock;
    DbgPrint("GSIF open user mode refcount: %d\n", static_cast<int>(++openCount));
  } else {
    DbgPrint("GSIF close user mode refcount: %d\n", static_cast<int>(--openCount));
    // Only what its create took.
    if (file && file->FsContext2 == kHoldsLock) {
      file->FsContext2 = nullptr;
      ReleaseRemoveLock(e->removeLock);
    }
  }
  irp->IoStatus.Information = 0;
  return CompleteRequest(irp, STATUS_SUCCESS);
}

// Completion routine of ForwardAndWait. Its return value stops the completion at this driver, so
// the request stays valid for the waiter to read and must be completed a second time by the
// caller. The event lives on the waiter's stack and may be gone as soon as it is set.
NTSTATUS SignalForward(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// State changes for one request.
NTSTATUS CancelStop(GsifDeviceExtension* e, PIRP irp) {
  // Not pending a stop means there is nothing to undo, and the request just goes down. Otherwise
  // the lower driver resumes first, and the state changes only if it succeeded.
  if (e->pnpState != kStopPending) return PassDown(e->device, irp);
  NTSTATUS status = ForwardAndWait(e, irp);
  if (!NT_SUCCESS(status))
    DbgPrint("Status %8.8lX returned by PDO for IRP_MN_CANCEL_STOP_DEVICE",
             static_cast<unsigned long>(static_cast<ULONG>(status)));
  else
    e->pnpState = kStarted;
  return CompleteRequest(irp, status);
}

NTSTATUS CancelRemove(GsifDeviceExtension* e, PIRP irp) {
  if (e->pnpState != kRemovePending) return PassDown(e->device, irp);
  NTSTATUS status = ForwardAndWait(e, irp);
  if (!NT_SUCCESS(status))
    DbgPrint("Status %8.8lX returned by PDO for IRP_MN_CANCEL_REMOVE_DEVICE",
             static_cast<unsigned long>(static_cast<ULONG>(status)));
  else
    e->pnpState = e->savedPnpState;
  return CompleteRequest(irp, status);
}

// Tears the device down in a fixed order: withdraw the interface, pass the request down, refuse
// new lock holders, wait for the present ones, and only then detach and delete. DispatchPnp must
// have taken the lock once before this runs.
NTSTATUS Remove(GsifDeviceExtension* e, PIRP irp) {
  DisableGsif(e->device);
  e->pnpState = kRemoved;
  // The request belongs to the lower driver from here on, so only the saved status is used
  // afterwards.
  NTSTATUS status = PassDown(e->device, irp);
  RemoveLock* lock = e->removeLock;
  // Set before the releases, so that no new request can take the lock while the count runs down.
  // With one open handle the count is 3 here: 1 from creation, 1 from the dispatch, 1 from the
  // handle. The two releases leave 1, and the wait lasts until that handle closes.
  __atomic_store_n(&lock->removing, TRUE, __ATOMIC_SEQ_CST);
  ReleaseRemoveLock(lock);  // the dispatch's
  ReleaseRemoveLock(lock);  // the lock's own
  KeWaitForSingleObject(&lock->event, Executive, KernelMode, FALSE, nullptr);
  // Nothing reaches the lock once the device is gone.
  e->removeLock = nullptr;
  IoDetachDevice(e->lowerDevice);
  IoDeleteDevice(e->device);
  // Through the local copy, as the extension that held the pointer went with the device.
  FreeRemoveLock(lock);
  return status;
}

// Every branch either completes the request or passes it down, so the caller must not touch it
// afterwards.
NTSTATUS HandlePnp(GsifDeviceExtension* e, PIRP irp, UCHAR minor) {
  PDEVICE_OBJECT device = e->device;
  switch (minor) {
    case IRP_MN_START_DEVICE: {
      irp->IoStatus.Status = STATUS_SUCCESS;
      // The devices below must be running before the interface is offered to hosts. A refused
      // registration does not fail the start.
      NTSTATUS status = ForwardAndWait(e, irp);
      if (NT_SUCCESS(status)) {
        e->pnpState = kStarted;
        RegisterGsif(device);
      }
      return CompleteRequest(irp, status);
    }
    case IRP_MN_QUERY_REMOVE_DEVICE:
      // An open handle would hold the removal up for as long as it stays
      // open, on every system.
      if (e->pnpState == kStarted && device->ReferenceCount != 0) {
        DbgPrint("Failing removal query due to open handles\n");
        return CompleteRequest(irp, STATUS_DEVICE_BUSY);
      }
      irp->IoStatus.Status = STATUS_SUCCESS;
      // Kept for CancelRemove, which restores it if the removal is called off.
      e->savedPnpState = e->pnpState;
      e->pnpState = kRemovePending;
      return PassDown(device, irp);
    case IRP_MN_REMOVE_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      return Remove(e, irp);
    case IRP_MN_CANCEL_REMOVE_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      return CancelRemove(e, irp);
    case IRP_MN_STOP_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      if (e->pnpState != kStopPending) DbgPrint("STOP with no previous QUERY_STOP!\n");
      // Withdrawn while the devices below have not yet seen the stop.
      DisableGsif(device);
      e->pnpState = kStopped;
      return PassDown(device, irp);
    case IRP_MN_QUERY_STOP_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      // From any other state the query changes nothing, and a later cancel then simply passes
      // through CancelStop.
      if (e->pnpState == kStarted) e->pnpState = kStopPending;
      return PassDown(device, irp);
    case IRP_MN_CANCEL_STOP_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      return CancelStop(e, irp);
    case IRP_MN_QUERY_CAPABILITIES: {
      PDEVICE_CAPABILITIES caps = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceCapabilities.Capabilities;
      if (caps->Version == 0) return PassDown(device, irp);
      // The lower drivers fill the structure in, so it can be copied only after they have
      // answered.
      NTSTATUS status = ForwardAndWait(e, irp);
      if (NT_SUCCESS(status)) RtlCopyMemory(&e->capabilities, caps, sizeof e->capabilities);
      return CompleteRequest(irp, status);
    }
    case IRP_MN_SURPRISE_REMOVAL:
      irp->IoStatus.Status = STATUS_SUCCESS;
      e->pnpState = kSurpriseRemoved;
      // Clears gsifRegistered, so the DisableGsif in the later Remove finds nothing left to do.
      DisableGsif(device);
      return PassDown(device, irp);
    default:
      // Not ours: it goes down with the status it came with.
      return PassDown(device, irp);
  }
}

}  // namespace

GsifDeviceExtension* ExtensionOf(PDEVICE_OBJECT device) {
  return static_cast<GsifDeviceExtension*>(device->DeviceExtension);
}

NTSTATUS CompleteRequest(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  // Returns the argument instead of reading it back: the request may be freed once it is
  // completed.
  return status;
}

// Also the default dispatch routine for every major function the driver entry does not override.
NTSTATUS PassDown(PDEVICE_OBJECT device, PIRP irp) {
  GsifDeviceExtension* e = ExtensionOf(device);
  if (e->lowerDevice) {
    // The lower driver reuses this stack location, which works because no completion routine is
    // set here.
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(e->lowerDevice, irp);
  }
  irp->IoStatus.Information = 0;
  return CompleteRequest(irp, STATUS_SUCCESS);
}

// The stack location is copied, not skipped, because the completion routine needs a location of
// its own. Any result but STATUS_PENDING means SignalForward has already run, so there is no need
// to wait.
NTSTATUS ForwardAndWait(GsifDeviceExtension* e, PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, SignalForward, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(e->lowerDevice, irp) == STATUS_PENDING)
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return irp->IoStatus.Status;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  GsifDeviceExtension* e = ExtensionOf(device);
  if (!AcquireRemoveLock(e->removeLock)) return CompleteRequest(irp, STATUS_DELETE_PENDING);
  // Read now, because HandlePnp may complete the request and the value is needed after it.
  UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  // IRP_MN_SURPRISE_REMOVAL, 23, is the highest minor code HandlePnp knows; anything above it goes
  // straight down.
  if (minor >= 24) {
    NTSTATUS status = PassDown(device, irp);
    ReleaseRemoveLock(e->removeLock);
    return status;
  }
  RemoveLock* lock = e->removeLock;
  NTSTATUS status = HandlePnp(e, irp, minor);
  if (minor == IRP_MN_REMOVE_DEVICE) return status;  // the lock is gone with the device
  ReleaseRemoveLock(lock);
  return status;
}

NTSTATUS RegisterGsif(PDEVICE_OBJECT device) {
  GsifDeviceExtension* e = ExtensionOf(device);
  // The exchange claims the flag before the work starts, so of two callers at once only one
  // registers.
  if (InterlockedExchange(&e->gsifRegistered, 1) != 0) return STATUS_SUCCESS;
  DbgPrint("Registering GSIF\n");
  // A refused registration is tried again by the next start or wake-up.
  if (!RegisterGsifInterface(e->physicalDevice, e)) InterlockedExchange(&e->gsifRegistered, 0);
  return STATUS_SUCCESS;
}

void DisableGsif(PDEVICE_OBJECT device) {
  GsifDeviceExtension* e = ExtensionOf(device);
  // Only the caller that turns 1 into 0 unregisters. After a refused registration the flag is
  // already 0 and this returns.
  if (InterlockedExchange(&e->gsifRegistered, 0) != 1) return;
  DbgPrint("Disabling GSIF\n");
  UnregisterGsifInterface(e);
}

}  // namespace brolvane

using namespace brolvane;

extern "C" NTSTATUS BrolvaneDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  legacyPower = !IoIsWdmVersionAvailable(1, 0x10);
  char path[512];
  size_t n = 0;
  // The registry path is counted in bytes and need not be terminated, hence the division and the
  // terminator added below. At most 511 characters are kept, and those outside ASCII become '?'.
  for (; registryPath && n < registryPath->Length / sizeof(WCHAR) && n + 1 < sizeof path; ++n)
    path[n] = static_cast<char>(registryPath->Buffer[n] < 0x80 ? registryPath->Buffer[n] : '?');
  path[n] = 0;
  DbgPrint("GSIF: DriverEntry:  %s \r\n", path);
  static const char kServices[] = "System\\CurrentControlSet\\Services";
  // Ends as the length of the prefix the path shares with kServices, used for the trace alone. A
  // path that starts with a backslash differs at once and gives 0.
  int index = 0;
  while (index < 68 && static_cast<size_t>(index) < n && kServices[index] && path[index] == kServices[index]) ++index;
  DbgPrint("GSIF: ulIndex %d  \r\n", index);
  // Fills the whole table first; the assignments below then replace the four entries handled here,
  // so this loop has to stay ahead of them.
  for (PDRIVER_DISPATCH& f : driver->MajorFunction) f = PassDown;
  driver->MajorFunction[IRP_MJ_CREATE] = HwDispatchlCreateClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = HwDispatchlCreateClose;
  driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  driver->DriverUnload = Unload;
  driver->DriverExtension->AddDevice = HwAddDevice;
  return STATUS_SUCCESS;
}
