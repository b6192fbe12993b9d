// The Plug and Play manager's request sequences, and opening devices for
// user-mode callers.
#include "device_hooks.h"
#include "device_security.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"

namespace zelq::nt {

namespace {

// Stops IoCompleteRequest from touching the request again once the sender is woken, because the
// sender then reads its status and frees it.
NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends a request made here to the top of the file's stack and waits.
NTSTATUS SendFileRequest(PFILE_OBJECT file, UCHAR major) {
  PDEVICE_OBJECT top = IoGetAttachedDevice(file->DeviceObject);
  PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  irp->RequestorMode = UserMode;
  irp->IoStatus.Status = STATUS_SUCCESS;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = major;
  next->FileObject = file;
  // All three flags are set so the routine runs on success, error and cancellation; an outcome
  // that skipped it would leave the wait below hanging.
  IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
  IoCallDriver(top, irp);
  // Waits even when the call completed at once: a notification event stays signalled, so the wait
  // then returns immediately.
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  return status;
}

}  // namespace

// IoDeleteDevice calls this before it drops its reference, while the address still belongs to this
// device.
void DeviceDeleted(PDEVICE_OBJECT device) {
  ForgetPowerState(device);
  ForgetDeviceInterfaces(device);
  ForgetDeviceSecurity(device);
}

// Drivers fill the structure in place, so the fields are preset first and those no driver touches
// keep these values.
NTSTATUS QueryCapabilities(PDEVICE_OBJECT physicalDevice, DEVICE_CAPABILITIES* capabilities) {
  RtlZeroMemory(capabilities, sizeof *capabilities);
  capabilities->Size = sizeof *capabilities;
  capabilities->Version = 1;
  capabilities->Address = capabilities->UINumber = 0xFFFFFFFF;
  return SendPnp(physicalDevice, IRP_MN_QUERY_CAPABILITIES, capabilities);
}

NTSTATUS StopDevice(PDEVICE_OBJECT physicalDevice) {
  NTSTATUS status = SendPnp(physicalDevice, IRP_MN_QUERY_STOP_DEVICE);
  // Drivers higher in the stack may have agreed before a lower one refused, so the cancel lets
  // them resume.
  if (!NT_SUCCESS(status)) {
    SendPnp(physicalDevice, IRP_MN_CANCEL_STOP_DEVICE);
    return status;
  }
  return SendPnp(physicalDevice, IRP_MN_STOP_DEVICE);
}

NTSTATUS QueryStopThenCancel(PDEVICE_OBJECT physicalDevice) {
  NTSTATUS status = SendPnp(physicalDevice, IRP_MN_QUERY_STOP_DEVICE);
  // The cancel follows either answer, and its own result is dropped in favour of the query's.
  SendPnp(physicalDevice, IRP_MN_CANCEL_STOP_DEVICE);
  return status;
}

NTSTATUS RemoveDevice(PDEVICE_OBJECT physicalDevice) {
  NTSTATUS status = SendPnp(physicalDevice, IRP_MN_QUERY_REMOVE_DEVICE);
  if (!NT_SUCCESS(status)) {
    SendPnp(physicalDevice, IRP_MN_CANCEL_REMOVE_DEVICE);
    return status;
  }
  return SendPnp(physicalDevice, IRP_MN_REMOVE_DEVICE);
}

NTSTATUS SurpriseRemoval(PDEVICE_OBJECT physicalDevice) { return SendPnp(physicalDevice, IRP_MN_SURPRISE_REMOVAL); }

NTSTATUS OpenDevice(const std::u16string& name, const Requester& who, PFILE_OBJECT* file) {
  *file = nullptr;
  UNICODE_STRING n;
  RtlInitUnicodeString(&n, name.c_str());
  PFILE_OBJECT f;
  PDEVICE_OBJECT top;
  NTSTATUS status = IoGetDeviceObjectPointer(&n, FILE_ALL_ACCESS, &f, &top);
  if (!NT_SUCCESS(status)) return status;
  // The exclusive flag and the descriptor are checked on the named device, not on a filter
  // attached above it.
  PDEVICE_OBJECT device = f->DeviceObject;
  // This open is counted already.
  bool taken = (device->Flags & DO_EXCLUSIVE) && device->ReferenceCount > 1;
  // With an exclusive device the first open sees a count of 1 and passes; a second sees 2, is
  // refused, and its dereference restores 1.
  if (taken || !SecurityGrants(device, who)) {
    ObDereferenceObject(f);
    return STATUS_ACCESS_DENIED;
  }
  status = SendFileRequest(f, IRP_MJ_CREATE);
  if (!NT_SUCCESS(status)) {
    ObDereferenceObject(f);
    return status;
  }
  *file = f;
  return STATUS_SUCCESS;
}

// The close goes out while the file is still referenced. The reference is dropped whatever the
// status, so the caller must not use the file afterwards.
NTSTATUS CloseDevice(PFILE_OBJECT file) {
  NTSTATUS status = SendFileRequest(file, IRP_MJ_CLOSE);
  ObDereferenceObject(file);
  return status;
}

}  // namespace zelq::nt
