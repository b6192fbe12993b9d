// The driver's entry points.
#include "AudioBoss.h"
#include "ostrelin/driver.h"

namespace ostrelin {

namespace {

// Create gives one reference and the interface query a second. Both are dropped here, so the
// adapter outlives the start only through references others took during InitZIZirov.
NTSTATUS StartDevice(PDEVICE_OBJECT deviceObject, PIRP irp, PRESOURCELIST resources) {
  Globals().resources = resources;
  AudioBoss* adapter;
  NTSTATUS status = AudioBoss::Create(&adapter, nullptr);
  if (!NT_SUCCESS(status)) {
    OSTRELIN_FAILED();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  PVOID common = nullptr;
  status = adapter->NonDelegatingQueryInterface(IID_IAdapterCommon, &common);
  if (NT_SUCCESS(status)) status = static_cast<IAdapterCommon*>(common)->InitZIZirov(deviceObject, irp);
  if (common) static_cast<IAdapterCommon*>(common)->Release();
  adapter->Release();
  return status;
}

// The bus link is stored before the device is added, because the adapter built at start takes it
// from the globals to set its sink. 48 is the most subdevices PortCls accepts for the device, and
// CreateChannel registers one per wave device.
NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice) {
  busclient::BusLinkRef link = busclient::BusLinkOf(physicalDevice);
  Globals().busLink = link.link;
  Globals().busLinkContext = link.context;
  return PcAddAdapterDevice(driver, physicalDevice, StartDevice, 48, 0);
}

void Unload(PDRIVER_OBJECT) {
  busclient::DestroySession();
  busclient::SetBusOffline(FALSE);
}

}  // namespace

}  // namespace ostrelin

extern "C" NTSTATUS OstrelinDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  using namespace ostrelin;
  if (!IoIsWdmVersionAvailable(1, 0)) {
    DbgPrint("Ostrelin - Expected version of WDM (%d.%2.2d) not available\n", 1, 0);
    return STATUS_UNSUCCESSFUL;
  }
  DriverGlobals& g = Globals();
  std::memset(&g, 0, sizeof g);
  // A fresh image is online with no session.
  busclient::DestroySession();
  busclient::SetBusOffline(FALSE);
  // The path's length is in bytes and the text need not end in a zero, so at most 255 characters
  // are copied and a terminator follows. A null path gives an empty text.
  ULONG n = 0;
  if (registryPath)
    for (; n < registryPath->Length / sizeof(WCHAR) && n < 255; ++n) g.registryPath[n] = registryPath->Buffer[n];
  g.registryPath[n] = 0;
  NTSTATUS status = PcInitializeAdapterDriver(driver, registryPath, AddDevice);
  if (NT_SUCCESS(status)) driver->DriverUnload = Unload;
  return status;
}
