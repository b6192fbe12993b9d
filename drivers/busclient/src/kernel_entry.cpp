/*
 * Asks the bus driver's device for its call entry through a device control request, and reads the
 * bus link out of a physical device's extension. Both report failure as an empty result: a null
 * entry, or a null link with context 0.
 */
#include "busclient/bus_link.h"
#include "busclient/kernel_session.h"

namespace busclient {

KernelBusEntry CtlGetKernelEntry() {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kKernelBusLinkName);
  PFILE_OBJECT file;
  PDEVICE_OBJECT device;
  if (!NT_SUCCESS(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &device))) return nullptr;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK result{};
  ULONG64 address = 0;
  PIRP irp = IoBuildDeviceIoControlRequest(kKernelEntryControlCode, device, nullptr, 0, &address, sizeof address, FALSE,
                                           &done, &result);
  if (!irp) {
    ObDereferenceObject(file);
    return nullptr;
  }
  NTSTATUS status = IoCallDriver(device, irp);
  if (status == STATUS_PENDING) {
    // The request writes to address, done and result, which live on this stack, so the function
    // must not return while it is pending.
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = result.Status;
  }
  ObDereferenceObject(file);
  if (!NT_SUCCESS(status) || address == 0) return nullptr;
  return reinterpret_cast<KernelBusEntry>(static_cast<uintptr_t>(address));
}

BusLinkRef BusLinkOf(PDEVICE_OBJECT physicalDevice) {
  BusLinkRef ref;
  if (!physicalDevice || !physicalDevice->DeviceExtension) return ref;
  auto* extension = static_cast<const UCHAR*>(physicalDevice->DeviceExtension);
  std::memcpy(&ref.link, extension + kBusLinkOffset, sizeof ref.link);
  std::memcpy(&ref.context, extension + kBusLinkContextOffset, sizeof ref.context);
  return ref;
}

}  // namespace busclient
