// Adapter drivers: their functional devices, Plug and Play requests and
// the registered subdevices.
#include <map>
#include <new>

#include "port_internal.h"
#include "zelq/nt_host.h"
#include "zelq/pc_host.h"
#include "zelq/text.h"

namespace zelq::pc {

namespace {

// The adapter's extension leads the driver's own, so any device reaching the
// framework's dispatch is checked for the mark before it is taken for one.
constexpr ULONG kMagic = 0x50634164;  // "dAcP"
// Audio adapters are kernel-streaming devices, which is what their type says
// to the Plug and Play manager.
constexpr DEVICE_TYPE kKsDevice = 0x2F;

// The start routine's resources: the interfaces have none.
class EmptyResources final : public zelq::Counted<IResourceList> {
 public:
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_IUnknown || iid == IID_IResourceList) {
      AddRef();
      *object = this;
      return STATUS_SUCCESS;
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  ULONG NumberOfEntries() override { return 0; }
};

void ReleaseSubdevices(AdapterExtension* a) {
  std::vector<Registered> gone;
  {
    std::lock_guard<std::mutex> g(a->subdevices->lock);
    gone.swap(a->subdevices->entries);
  }
  // Newest first, as they were built on one another.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    if (WaveCyclicPort* port = PortOf(it->unknown)) SetRegistered(port, false);
    it->unknown->Release();
  }
}

NTSTATUS Complete(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  AdapterExtension* a = AdapterOf(device);
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  if (!a) return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
  switch (location->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      auto* resources = new (std::nothrow) EmptyResources;
      if (!resources) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
      NTSTATUS status = a->start(device, irp, resources);
      resources->Release();
      return Complete(irp, status);
    }
    case IRP_MN_STOP_DEVICE:
      ReleaseSubdevices(a);
      return Complete(irp, STATUS_SUCCESS);
    // The framework agrees to a stop and to its cancellation: the stop
    // itself releases what streams.
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
      return Complete(irp, STATUS_SUCCESS);
    // Removal completes the request before the device goes: the completion
    // still reads the stack, and the device's memory is the stack's.
    case IRP_MN_REMOVE_DEVICE: {
      ReleaseSubdevices(a);
      delete a->subdevices;
      a->subdevices = nullptr;
      a->magic = 0;
      IoDetachDevice(a->lowerDevice);
      Complete(irp, STATUS_SUCCESS);
      IoDeleteDevice(device);
      return STATUS_SUCCESS;
    }
    // Other requests keep the status they came with, so an unhandled minor
    // stays "not supported" as the sender set it.
    default:
      return Complete(irp, irp->IoStatus.Status);
  }
}

NTSTATUS DispatchOther(PDEVICE_OBJECT, PIRP irp) { return Complete(irp, STATUS_SUCCESS); }

NTSTATUS PassPowerDown(AdapterExtension* a, PIRP irp) {
  PoStartNextPowerIrp(irp);
  IoSkipCurrentIrpStackLocation(irp);
  return PoCallDriver(a->lowerDevice, irp);
}

void DevicePowerDone(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK) {
  KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE);
}

// A system state becomes a device state the framework asks for (D0 for
// working, D3 for any other) before the system request goes down; a device
// state reaches the miniports before the device leaves D0 and after it is
// back in it.
NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
  AdapterExtension* a = AdapterOf(device);
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  if (!a) {
    PoStartNextPowerIrp(irp);
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
  if (location->MinorFunction != IRP_MN_SET_POWER) return PassPowerDown(a, irp);
  POWER_STATE target = location->Parameters.Power.State;
  if (location->Parameters.Power.Type == SystemPowerState) {
    POWER_STATE wanted;
    wanted.DeviceState = target.SystemState == PowerSystemWorking ? PowerDeviceD0 : PowerDeviceD3;
    if (wanted.DeviceState != a->power) {
      KEVENT done;
      KeInitializeEvent(&done, NotificationEvent, FALSE);
      if (PoRequestPowerIrp(a->physicalDevice, IRP_MN_SET_POWER, wanted, DevicePowerDone, &done, nullptr) ==
          STATUS_PENDING)
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    }
    return PassPowerDown(a, irp);
  }
  DEVICE_POWER_STATE was = a->power;
  a->power = target.DeviceState;
  if (target.DeviceState > was) {
    SetPowerState(device, target.DeviceState);
    PoSetPowerState(device, DevicePowerState, target);
    return PassPowerDown(a, irp);
  }
  NTSTATUS status = PassPowerDown(a, irp);
  PoSetPowerState(device, DevicePowerState, target);
  if (target.DeviceState != was) SetPowerState(device, target.DeviceState);
  return status;
}

}  // namespace

AdapterExtension* AdapterOf(PDEVICE_OBJECT device) {
  if (!device || !device->DeviceExtension) return nullptr;
  auto* a = static_cast<AdapterExtension*>(device->DeviceExtension);
  return a->magic == kMagic ? a : nullptr;
}

PUNKNOWN FindSubdevice(PDEVICE_OBJECT device, const std::u16string& name) {
  AdapterExtension* a = AdapterOf(device);
  if (!a) return nullptr;
  std::lock_guard<std::mutex> g(a->subdevices->lock);
  for (Registered& r : a->subdevices->entries) {
    if (zelq::EqualsNoCase(r.name, name)) {
      r.unknown->AddRef();
      return r.unknown;
    }
  }
  return nullptr;
}

std::vector<std::u16string> Subdevices(PDEVICE_OBJECT device) {
  std::vector<std::u16string> names;
  AdapterExtension* a = AdapterOf(device);
  if (!a) return names;
  std::lock_guard<std::mutex> g(a->subdevices->lock);
  for (Registered& r : a->subdevices->entries) names.push_back(r.name);
  return names;
}

void SetPowerState(PDEVICE_OBJECT device, DEVICE_POWER_STATE state) {
  std::vector<PUNKNOWN> ports;
  if (AdapterExtension* a = AdapterOf(device)) {
    std::lock_guard<std::mutex> g(a->subdevices->lock);
    for (Registered& r : a->subdevices->entries) {
      r.unknown->AddRef();
      ports.push_back(r.unknown);
    }
  }
  // Power changes reach the miniports outside the table's lock and with a
  // reference of their own, since a miniport's handler may register or drop
  // subdevices itself.
  for (PUNKNOWN unknown : ports) {
    WaveCyclicPort* port = PortOf(unknown);
    if (PMINIPORTWAVECYCLIC miniport = port ? MiniportOf(port) : nullptr) {
      PVOID notify = nullptr;
      if (NT_SUCCESS(miniport->QueryInterface(IID_IPowerNotify, &notify)) && notify) {
        POWER_STATE p;
        p.DeviceState = state;
        static_cast<IPowerNotify*>(notify)->PowerChangeNotify(p);
        static_cast<IPowerNotify*>(notify)->Release();
      }
    }
    unknown->Release();
  }
}

}  // namespace zelq::pc

using zelq::pc::AdapterExtension;

NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT driver, PUNICODE_STRING, PDRIVER_ADD_DEVICE addDevice) {
  driver->DriverExtension->AddDevice = addDevice;
  driver->MajorFunction[IRP_MJ_PNP] = zelq::pc::DispatchPnp;
  driver->MajorFunction[IRP_MJ_POWER] = zelq::pc::DispatchPower;
  driver->MajorFunction[IRP_MJ_CREATE] = zelq::pc::DispatchOther;
  driver->MajorFunction[IRP_MJ_CLOSE] = zelq::pc::DispatchOther;
  return STATUS_SUCCESS;
}

NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice, PCPFNSTARTDEVICE start,
                            ULONG maxObjects, ULONG deviceExtensionSize) {
  PDEVICE_OBJECT device;
  NTSTATUS status = IoCreateDevice(driver, static_cast<ULONG>(sizeof(AdapterExtension)) + deviceExtensionSize, nullptr,
                                   zelq::pc::kKsDevice, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  auto* table = new (std::nothrow) AdapterExtension::Table;
  if (!table) {
    IoDeleteDevice(device);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  auto* a = static_cast<AdapterExtension*>(device->DeviceExtension);
  a->magic = zelq::pc::kMagic;
  a->physicalDevice = physicalDevice;
  a->start = start;
  a->maxObjects = maxObjects;
  a->subdevices = table;
  a->power = PowerDeviceD0;
  a->lowerDevice = IoAttachDeviceToDeviceStack(device, physicalDevice);
  // The framework finishes the device for the driver: adapter drivers never
  // clear the initializing flag themselves.
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT deviceObject, PCWSTR name, PUNKNOWN unknown) {
  AdapterExtension* a = zelq::pc::AdapterOf(deviceObject);
  if (!a || !name || !unknown) return STATUS_INVALID_PARAMETER;
  std::u16string key(name);
  std::lock_guard<std::mutex> g(a->subdevices->lock);
  for (auto& r : a->subdevices->entries)
    if (zelq::EqualsNoCase(r.name, key)) return STATUS_OBJECT_NAME_COLLISION;
  // The limit is the one the driver gave PcAddAdapterDevice: past it the
  // framework answers "insufficient resources", not a naming error.
  if (a->subdevices->entries.size() >= a->maxObjects) return STATUS_INSUFFICIENT_RESOURCES;
  unknown->AddRef();
  if (zelq::pc::WaveCyclicPort* port = zelq::pc::PortOf(unknown)) zelq::pc::SetRegistered(port, true);
  a->subdevices->entries.push_back({std::move(key), unknown});
  return STATUS_SUCCESS;
}
