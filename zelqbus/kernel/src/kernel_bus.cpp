#include "zelqbus/kernel_bus.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "DriverProtocol.h"
#include "zelq/nt_host.h"
#include "zelqbus/kernel_port.h"
#include "zelqbus/session_ring.h"

namespace zelqbus {

namespace {

constexpr WCHAR kDeviceName[] = u"\\Device\\ZelqFWA64";

// The loaded driver's state; the entry is a plain function and finds it here.
struct Loaded {
  std::mutex lock;
  std::shared_ptr<KernelPort> port;
  std::shared_ptr<BusEngine> loading;  // handed to DriverEntry
  std::atomic<EntryAnswer> answer{EntryAnswer::Entry};
};

Loaded& TheDriver() {
  static Loaded* loaded = new Loaded;
  return *loaded;
}

std::shared_ptr<KernelPort> Port() {
  Loaded& d = TheDriver();
  std::lock_guard<std::mutex> g(d.lock);
  return d.port;
}

// Records of one kernel session: a call of the routine the block names.
class RoutineSink : public RecordSink {
 public:
  explicit RoutineSink(void* block) : block_(block) {}
  bool Deliver(const BusRecord& record) override {
    KernelRecordRoutine routine;
    std::memcpy(&routine, static_cast<uint8_t*>(block_) + kKernelRoutineOffset, sizeof routine);
    if (!routine) return false;
    uint8_t payload[sizeof(DriverRecord::payload)] = {};
    EncodeRecordPayload(record, payload);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    routine(block_, record.type, payload);
    KeLowerIrql(old);
    return true;
  }

 private:
  void* block_;
};

// A block is taken only when it points to itself where the layout says.
bool SelfPointing(void* block) {
  uint64_t self = 0;
  std::memcpy(&self, static_cast<uint8_t*>(block) + offsetof(SessionBlock, self), sizeof self);
  return self == reinterpret_cast<uintptr_t>(block);
}

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS OpenClose(PDEVICE_OBJECT, PIRP irp) { return Complete(irp, STATUS_SUCCESS, 0); }

NTSTATUS DeviceControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  if (location->Parameters.DeviceIoControl.IoControlCode != kKernelEntryControlCode)
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  void* out = MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority);
  if (!out || location->Parameters.DeviceIoControl.OutputBufferLength < sizeof(uint64_t))
    return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  EntryAnswer answer = TheDriver().answer.load();
  if (answer == EntryAnswer::Fail) return Complete(irp, STATUS_UNSUCCESSFUL, 0);
  KernelBusEntry entry = answer == EntryAnswer::Zero ? nullptr : &BusEntry;
  uint64_t address = reinterpret_cast<uintptr_t>(entry);
  std::memcpy(out, &address, sizeof address);
  if (answer != EntryAnswer::Pending) return Complete(irp, STATUS_SUCCESS, sizeof address);
  IoMarkIrpPending(irp);
  Complete(irp, STATUS_SUCCESS, sizeof address);
  return STATUS_PENDING;
}

void Unload(PDRIVER_OBJECT driver) {
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, kKernelBusLinkName);
  IoDeleteSymbolicLink(&link);
  while (driver->DeviceObject) IoDeleteDevice(driver->DeviceObject);
  Loaded& d = TheDriver();
  std::lock_guard<std::mutex> g(d.lock);
  d.port.reset();
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, kDeviceName);
  RtlInitUnicodeString(&link, kKernelBusLinkName);
  PDEVICE_OBJECT device;
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(device);
    return status;
  }
  device->Flags = (device->Flags | DO_DIRECT_IO) & ~DO_DEVICE_INITIALIZING;
  driver->MajorFunction[IRP_MJ_CREATE] = OpenClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = OpenClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DeviceControl;
  driver->DriverUnload = Unload;
  Loaded& d = TheDriver();
  std::lock_guard<std::mutex> g(d.lock);
  d.port = std::make_shared<KernelPort>(d.loading);
  return STATUS_SUCCESS;
}

}  // namespace

uint32_t BusEntry(void* block, uint32_t request, uint64_t value, uint64_t argument, uint64_t) {
  std::shared_ptr<KernelPort> port = Port();
  if (!port || !block || !SelfPointing(block)) return 0;
  uint64_t address = reinterpret_cast<uintptr_t>(block);
  if (request == CtlStartSession) return port->StartSession(address, argument, std::make_unique<RoutineSink>(block));
  return port->Request(address, request, value, argument);
}

std::unique_ptr<KernelBus> KernelBus::Load(std::shared_ptr<BusEngine> engine) {
  Loaded& d = TheDriver();
  {
    std::lock_guard<std::mutex> g(d.lock);
    if (d.port) return nullptr;
    d.loading = std::move(engine);
  }
  d.answer = EntryAnswer::Entry;
  PDRIVER_OBJECT driver = nullptr;
  NTSTATUS status = zelq::nt::LoadDriver(u"ZelqFWA64", DriverEntry, &driver);
  std::lock_guard<std::mutex> g(d.lock);
  d.loading.reset();
  if (!NT_SUCCESS(status)) return nullptr;
  return std::unique_ptr<KernelBus>(new KernelBus(driver));
}

KernelBus::~KernelBus() { zelq::nt::UnloadDriver(driver_); }

void KernelBus::SetEntryAnswer(EntryAnswer answer) { TheDriver().answer = answer; }

}  // namespace zelqbus
