#include "zelqbus/kernel_bus.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "BusLink.h"
#include "DriverProtocol.h"
#include "zelq/nt_bus_device.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelqbus/kernel_port.h"
#include "zelqbus/session_ring.h"

namespace zelqbus {

namespace {

constexpr WCHAR kDeviceName[] = u"\\Device\\ZelqFWA64";

// The loaded driver's state; the entry is a plain function and finds it here.
struct Loaded {
  // Guards port and loading. DriverEntry and Unload take it themselves and it is not recursive, so
  // it must not be held across LoadDriver.
  std::mutex lock;
  std::shared_ptr<KernelPort> port;
  std::shared_ptr<BusEngine> loading;  // handed to DriverEntry
  std::atomic<EntryAnswer> answer{EntryAnswer::Entry};
};

Loaded& TheDriver() {
  // Never deleted, so a call made while the process shuts down still finds a valid lock.
  static Loaded* loaded = new Loaded;
  return *loaded;
}

// Hands out a counted copy: a request under way keeps its port alive even when Unload resets the
// shared one, and the lock is free again before the request runs.
std::shared_ptr<KernelPort> Port() {
  Loaded& d = TheDriver();
  std::lock_guard<std::mutex> g(d.lock);
  return d.port;
}

// Records of one kernel session: a call of the routine the block names.
class RoutineSink : public RecordSink {
 public:
  explicit RoutineSink(void* block) : block_(block) {}
  // A period record; its payload is the period's, not a BusRecord's.
  // Periods come one at a time, under the engine's lock, and the routine
  // cannot ask the bus for anything while it runs at DISPATCH_LEVEL: one
  // payload of the sink's own serves them all, its zeros written once.
  bool DeliverPeriod(const CallbackRef& callback, const PeriodWords& words) override {
    static_assert(sizeof words == 3 * sizeof(uint64_t) && sizeof(void*) == sizeof(uint64_t));
    KernelRecordRoutine routine;
    // Read afresh for every record, so a routine the session swaps in its block takes effect with
    // the next one.
    std::memcpy(&routine, static_cast<uint8_t*>(block_) + kKernelRoutineOffset, sizeof routine);
    // Without a routine the period still counts as taken, unlike Deliver, which answers false for
    // a record it could not hand over.
    if (!routine) return true;
    CallbackDescriptor d{callback.function, callback.context, callback.context2};
    std::memcpy(period_, &d, sizeof d);
    // Three words of eight bytes: value at 56, inputs at 64, outputs at 72, ending at byte 80.
    std::memcpy(period_ + 56, &words, sizeof words);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    routine(block_, RecordPeriod, period_);
    KeLowerIrql(old);
    return true;
  }
  bool Deliver(const BusRecord& record) override {
    KernelRecordRoutine routine;
    std::memcpy(&routine, static_cast<uint8_t*>(block_) + kKernelRoutineOffset, sizeof routine);
    if (!routine) return false;
    // Zeroed per record, so bytes the encoder leaves alone reach the routine as zeros and not as
    // stack contents.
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
  alignas(16) uint8_t period_[sizeof(DriverRecord::payload)] = {};
};

// A block is taken only when it points to itself where the layout says.
bool SelfPointing(void* block) {
  uint64_t self = 0;
  std::memcpy(&self, static_cast<uint8_t*>(block) + offsetof(SessionBlock, self), sizeof self);
  return self == reinterpret_cast<uintptr_t>(block);
}

// Answers the status from its parameter, because the request may be gone once IoCompleteRequest
// has run and must not be read again.
NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS OpenClose(PDEVICE_OBJECT, PIRP irp) { return Complete(irp, STATUS_SUCCESS, 0); }

// The interfaces' physical devices answer every Plug and Play request.
NTSTATUS Pnp(PDEVICE_OBJECT, PIRP irp) { return zelq::nt::AnswerPnp(zelq::nt::BusDeviceAnswers{}, irp); }
NTSTATUS Power(PDEVICE_OBJECT, PIRP irp) { return zelq::nt::AnswerPower(zelq::nt::BusDeviceAnswers{}, irp); }

// The link of one interface's physical device.
class InterfaceLink final : public BusLink {
 public:
  void Reserved0() override { Unused(); }
  void Reserved1() override { Unused(); }
  void Reserved2() override { Unused(); }
  void Reserved3() override { Unused(); }
  // A sink set on an interface that is on the bus hears at once that it is
  // there: a driver image left offline by another interface's departure
  // reads this one's channels.
  void SetHardwareSink(ULONG, HardwareSink* sink) override {
    // Decided under the lock but acted on after it, so the sink may call back into this link,
    // whose methods take the same lock. A null sink just clears the old one, and a sink set while
    // the interface is away first hears of it from InterfaceOnline.
    bool tell;
    {
      std::lock_guard<std::mutex> g(lock);
      this->sink = sink;
      tell = sink && present;
    }
    if (tell) sink->HardwareOnline();
  }
  void SetTransferIdle(ULONG, BOOLEAN idle) override {
    std::lock_guard<std::mutex> g(lock);
    log.push_back("idle " + std::to_string(idle ? 1 : 0));
  }
  // Stops the process, so that a call through a wrong slot shows up at once instead of passing
  // without effect.
  [[noreturn]] static void Unused() {
    std::fprintf(stderr, "bus link: an operation no driver calls was called\n");
    std::abort();
  }
  mutable std::mutex lock;
  HardwareSink* sink = nullptr;
  // A new device counts as on the bus, so the first sink set on it is told so straight away.
  bool present = true;
  std::vector<std::string> log;
};

// Drivers read this by byte offset, so link and context must stay where the assertions below pin
// them; new fields belong at the end.
struct PhysicalExtension {
  uint8_t head[kBusLinkOffset];
  InterfaceLink* link;
  uint32_t context;
  uint32_t pad;
  uint64_t interfaceId;
};
static_assert(offsetof(PhysicalExtension, link) == kBusLinkOffset &&
              offsetof(PhysicalExtension, context) == kBusLinkContextOffset);

PhysicalExtension* ExtensionOf(PDEVICE_OBJECT device) {
  return static_cast<PhysicalExtension*>(device->DeviceExtension);
}

NTSTATUS DeviceControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  if (location->Parameters.DeviceIoControl.IoControlCode != kKernelEntryControlCode)
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  void* out = MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority);
  if (!out || location->Parameters.DeviceIoControl.OutputBufferLength < sizeof(uint64_t))
    return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  // Fail leaves the buffer untouched, while Zero succeeds with eight zero bytes, so a caller has
  // to look at the address as well as the status.
  EntryAnswer answer = TheDriver().answer.load();
  if (answer == EntryAnswer::Fail) return Complete(irp, STATUS_UNSUCCESSFUL, 0);
  KernelBusEntry entry = answer == EntryAnswer::Zero ? nullptr : &BusEntry;
  uint64_t address = reinterpret_cast<uintptr_t>(entry);
  std::memcpy(out, &address, sizeof address);
  if (answer != EntryAnswer::Pending) return Complete(irp, STATUS_SUCCESS, sizeof address);
  // Must come before the completion, after which the request is no longer ours to mark. A request
  // marked pending has to be answered with STATUS_PENDING, even though its result is already
  // there.
  IoMarkIrpPending(irp);
  Complete(irp, STATUS_SUCCESS, sizeof address);
  return STATUS_PENDING;
}

void Unload(PDRIVER_OBJECT driver) {
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, kKernelBusLinkName);
  IoDeleteSymbolicLink(&link);
  // Deleting a device takes it off the head of the list, which is what ends the loop. The control
  // device was created without an extension and so has no link to free; physical devices still
  // left are freed here with theirs.
  while (driver->DeviceObject) {
    PDEVICE_OBJECT device = driver->DeviceObject;
    if (device->DeviceExtension) delete ExtensionOf(device)->link;
    IoDeleteDevice(device);
  }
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
  driver->MajorFunction[IRP_MJ_PNP] = Pnp;
  driver->MajorFunction[IRP_MJ_POWER] = Power;
  driver->DriverUnload = Unload;
  Loaded& d = TheDriver();
  std::lock_guard<std::mutex> g(d.lock);
  // An entry point has no parameter for the engine, so Load must have set loading before this
  // runs.
  d.port = std::make_shared<KernelPort>(d.loading);
  return STATUS_SUCCESS;
}

}  // namespace

// The block's address is the key of its session, so a block copied elsewhere no longer points to
// itself and gets 0. Starting a session is singled out because it needs a sink bound to the block;
// the other requests go to the port as they are.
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
  // Clears an answer set while an earlier driver was loaded.
  d.answer = EntryAnswer::Entry;
  PDRIVER_OBJECT driver = nullptr;
  NTSTATUS status = zelq::nt::LoadDriver(u"ZelqFWA64", DriverEntry, &driver);
  std::lock_guard<std::mutex> g(d.lock);
  // Dropped on failure too, so the engine is not kept alive by a load that is over.
  d.loading.reset();
  if (!NT_SUCCESS(status)) return nullptr;
  return std::unique_ptr<KernelBus>(new KernelBus(driver));
}

KernelBus::~KernelBus() { zelq::nt::UnloadDriver(driver_); }

void KernelBus::SetEntryAnswer(EntryAnswer answer) { TheDriver().answer = answer; }

PDEVICE_OBJECT KernelBus::CreatePhysicalDevice(uint64_t interfaceId) {
  PDEVICE_OBJECT device;
  if (!NT_SUCCESS(IoCreateDevice(driver_, sizeof(PhysicalExtension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &device)))
    return nullptr;
  PhysicalExtension* e = ExtensionOf(device);
  // Owned by the extension and freed by DeletePhysicalDevice, or by Unload if the device is still
  // there.
  e->link = new InterfaceLink;
  // Keeps the low 32 bits only: 0x123456789 becomes 0x23456789. The full number stays in
  // interfaceId.
  e->context = static_cast<uint32_t>(interfaceId);
  e->interfaceId = interfaceId;
  char id[24];
  // At most 16 hex digits and the terminator, which fit the 24 bytes; 0x1A2B ends up as "1A2B"
  // after the prefix.
  std::snprintf(id, sizeof id, "%llX", static_cast<unsigned long long>(interfaceId));
  std::u16string instance = u"ZELQBUS\\FWA\\";
  for (const char* c = id; *c; ++c) instance += static_cast<char16_t>(*c);
  zelq::nt::SetDeviceInstance(device, instance);
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return device;
}

void KernelBus::DeletePhysicalDevice(PDEVICE_OBJECT device) {
  delete ExtensionOf(device)->link;
  // Cleared first because a device still referenced can outlive IoDeleteDevice; the methods below
  // take a null link as no interface.
  ExtensionOf(device)->link = nullptr;
  IoDeleteDevice(device);
}

void KernelBus::InterfaceOffline(PDEVICE_OBJECT device) {
  InterfaceLink* link = ExtensionOf(device)->link;
  if (!link) return;
  HardwareSink* sink;
  {
    std::lock_guard<std::mutex> g(link->lock);
    sink = link->sink;
    // Set before the sink is called, so a sink set from here on is not told it is online.
    link->present = false;
  }
  if (sink) sink->HardwareOffline();
}

bool KernelBus::InterfaceOnline(PDEVICE_OBJECT device) {
  InterfaceLink* link = ExtensionOf(device)->link;
  if (!link) return false;
  HardwareSink* sink;
  {
    std::lock_guard<std::mutex> g(link->lock);
    sink = link->sink;
    link->present = true;
  }
  return sink && sink->HardwareOnline();
}

bool KernelBus::HasSink(PDEVICE_OBJECT device) const {
  InterfaceLink* link = ExtensionOf(device)->link;
  if (!link) return false;
  std::lock_guard<std::mutex> g(link->lock);
  return link->sink != nullptr;
}

std::vector<std::string> KernelBus::TransferLog() const {
  std::vector<std::string> all;
  // The control device is on this list too and is skipped for its missing extension. Entries are
  // in order within one link; the links follow each other in list order, not merged by time.
  for (PDEVICE_OBJECT d = driver_->DeviceObject; d; d = d->NextDevice) {
    if (!d->DeviceExtension) continue;
    InterfaceLink* link = ExtensionOf(d)->link;
    if (!link) continue;
    std::lock_guard<std::mutex> g(link->lock);
    all.insert(all.end(), link->log.begin(), link->log.end());
  }
  return all;
}

// Only the kernel's sessions take periods: the others' sinks refuse them.
uint32_t DeliverPeriod(SimMachine& machine, uint64_t value, void* inputs, void* outputs) {
  // One record's words for all: the walk keeps fewer values across its calls.
  const PeriodWords words{value, inputs, outputs};
  uint32_t called = 0;
  for (const ClientWithSink& c : machine.Clients().WithSinks()) {
    // Both conditions are needed: of three clients, one stopped, one started without a callback
    // and one started with it, only the last is called and the answer is 1.
    if (c.client->started && c.client->period) called += c.sink->DeliverPeriod(*c.client->period, words) ? 1 : 0;
  }
  return called;
}

}  // namespace zelqbus
