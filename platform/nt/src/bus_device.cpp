// The stand-in bus driver's physical devices for function drivers to load on.
#include "zelq/nt_bus_device.h"

#include <cstdio>
#include <map>

#include "bugcheck.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"

namespace zelq::nt {

// One bus device's state, reached both from its BusDevice and, through the Bus map, from the
// dispatch routines, which are handed only a device object. The lock guards all three other
// members and is never held while a request is completed.
struct BusDevice::Record {
  mutable std::mutex lock;
  BusDeviceAnswers answers;
  std::vector<std::string> log;
  std::vector<PIRP> held;
};

namespace {

struct Bus {
  std::mutex lock;
  PDRIVER_OBJECT driver = nullptr;
  // Owns the records: Create adds one and ~BusDevice takes it out and deletes it.
  std::map<PDEVICE_OBJECT, BusDevice::Record*> devices;
};

// Allocated once and never destroyed, so devices that go away during process exit still find the
// lock and the map.
Bus& TheBus() {
  static Bus* b = new Bus;
  return *b;
}

// Null for a device that is not in the map. The bus lock is released on return, so the record
// stays valid only as long as the BusDevice does; a device must not be destroyed while requests to
// it are running.
BusDevice::Record* RecordOf(PDEVICE_OBJECT device) {
  Bus& b = TheBus();
  std::lock_guard<std::mutex> g(b.lock);
  auto it = b.devices.find(device);
  return it == b.devices.end() ? nullptr : it->second;
}

// Returns the parameter instead of reading the request again: after IoCompleteRequest the request
// may already be freed.
NTSTATUS Complete(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// The width comes from digits, so Hex(0, 2) gives "0x00". The longest result here, "0x" with eight
// digits and the terminator, takes 11 of the 16 characters.
std::string Hex(ULONG value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string PowerText(PIO_STACK_LOCATION location) {
  const auto& p = location->Parameters.Power;
  std::string what = location->MinorFunction == IRP_MN_SET_POWER     ? "set"
                     : location->MinorFunction == IRP_MN_QUERY_POWER ? "query"
                                                                     : "minor " + Hex(location->MinorFunction, 2);
  // Both enumerations start with an unspecified state at 0, so the printed number is the value
  // less one: PowerSystemHibernate, 5, gives "S4" and PowerDeviceD3, 4, gives "D3".
  std::string state = p.Type == SystemPowerState ? "S" + std::to_string(static_cast<int>(p.State.SystemState) - 1)
                                                 : "D" + std::to_string(static_cast<int>(p.State.DeviceState) - 1);
  return "power " + what + " " + state;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  BusDevice::Record* r = RecordOf(device);
  if (!r) return Complete(irp, STATUS_NO_SUCH_DEVICE);
  BusDeviceAnswers answers;
  {
    // Works on a copy, since completing the request runs the completion routines of the drivers
    // above; one that called back into this device would block on a lock still held here.
    std::lock_guard<std::mutex> g(r->lock);
    answers = r->answers;
  }
  // Read before AnswerPnp, which completes the request; its stack location must not be touched
  // afterwards.
  UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  NTSTATUS status = AnswerPnp(answers, irp);
  std::lock_guard<std::mutex> g(r->lock);
  r->log.push_back("pnp " + Hex(minor, 2) + " -> " + Hex(static_cast<ULONG>(status), 8));
  return status;
}

NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
  BusDevice::Record* r = RecordOf(device);
  if (!r) {
    PoStartNextPowerIrp(irp);
    return Complete(irp, STATUS_NO_SUCH_DEVICE);
  }
  BusDeviceAnswers answers;
  {
    std::lock_guard<std::mutex> g(r->lock);
    answers = r->answers;
    r->log.push_back(PowerText(IoGetCurrentIrpStackLocation(irp)));
    // The request is marked pending and queued under the lock, so CompleteHeldPower on another
    // thread cannot take it half prepared. Returning STATUS_PENDING requires the mark.
    // PoStartNextPowerIrp is left to AnswerPower, when the request is finally completed.
    if (answers.completePowerLater) {
      IoMarkIrpPending(irp);
      r->held.push_back(irp);
      return STATUS_PENDING;
    }
  }
  return AnswerPower(answers, irp);
}

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
  return STATUS_SUCCESS;
}

// Loads the bus driver on first use and never returns null. The bus lock is held across
// LoadDriver, so Entry must not call anything that takes it, such as RecordOf.
PDRIVER_OBJECT Driver() {
  Bus& b = TheBus();
  std::lock_guard<std::mutex> g(b.lock);
  if (!b.driver && !NT_SUCCESS(LoadDriver(u"ZelqTestBus", Entry, &b.driver))) BugCheck("test bus not loaded");
  return b.driver;
}

}  // namespace

NTSTATUS AnswerPnp(const BusDeviceAnswers& answers, PIRP irp) {
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  switch (location->MinorFunction) {
    case IRP_MN_START_DEVICE:
      return Complete(irp, answers.start);
    case IRP_MN_QUERY_STOP_DEVICE:
      return Complete(irp, answers.queryStop);
    case IRP_MN_QUERY_REMOVE_DEVICE:
      return Complete(irp, answers.queryRemove);
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
      return Complete(irp, answers.cancel);
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_REMOVE_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MN_QUERY_CAPABILITIES: {
      PDEVICE_CAPABILITIES c = location->Parameters.DeviceCapabilities.Capabilities;
      // The caller filled in Size and Version to describe its own structure, so they are saved
      // across the copy that overwrites everything.
      USHORT size = c->Size, version = c->Version;
      *c = answers.capabilities;
      c->Size = size;
      c->Version = version;
      return Complete(irp, STATUS_SUCCESS);
    }
    default: {
      // Not the bus's to answer: the request keeps what it had.
      NTSTATUS status = irp->IoStatus.Status;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return status;
    }
  }
}

NTSTATUS AnswerPower(const BusDeviceAnswers& answers, PIRP irp) {
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  // Must come before the completion, after which the request is no longer this driver's to pass
  // on.
  PoStartNextPowerIrp(irp);
  if (location->MinorFunction != IRP_MN_SET_POWER && location->MinorFunction != IRP_MN_QUERY_POWER) {
    NTSTATUS status = irp->IoStatus.Status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
  }
  return Complete(irp, answers.power);
}

std::unique_ptr<BusDevice> BusDevice::Create(ULONG extensionBytes, const std::u16string& instance) {
  PDEVICE_OBJECT device;
  if (!NT_SUCCESS(IoCreateDevice(Driver(), extensionBytes, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &device)))
    return nullptr;
  // The I/O system clears this flag itself only for devices made inside a driver's entry routine.
  // While it is set, no function driver can attach above the device.
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  // Without an instance path, IoRegisterDeviceInterface refuses the device with
  // STATUS_INVALID_DEVICE_REQUEST.
  SetDeviceInstance(device, instance);
  Bus& b = TheBus();
  // Taken only after Driver() has returned, because that call locks the same non-recursive mutex.
  std::lock_guard<std::mutex> g(b.lock);
  b.devices[device] = new Record;
  return std::unique_ptr<BusDevice>(new BusDevice(device));
}

BusDevice::~BusDevice() {
  Record* r;
  {
    Bus& b = TheBus();
    std::lock_guard<std::mutex> g(b.lock);
    // The record leaves the map first, so a request that still arrives is answered with
    // STATUS_NO_SUCH_DEVICE instead of reaching a deleted record. Held requests stop the machine,
    // as nobody could complete them any more.
    r = b.devices.at(device_);
    b.devices.erase(device_);
  }
  if (!r->held.empty()) BugCheck("deleting a bus device with power requests held");
  delete r;
  IoDeleteDevice(device_);
}

void BusDevice::SetAnswers(const BusDeviceAnswers& answers) {
  Record* r = RecordOf(device_);
  std::lock_guard<std::mutex> g(r->lock);
  r->answers = answers;
}

BusDeviceAnswers BusDevice::Answers() const {
  Record* r = RecordOf(device_);
  std::lock_guard<std::mutex> g(r->lock);
  return r->answers;
}

std::vector<std::string> BusDevice::Log() const {
  Record* r = RecordOf(device_);
  std::lock_guard<std::mutex> g(r->lock);
  return r->log;
}

void BusDevice::ClearLog() {
  Record* r = RecordOf(device_);
  std::lock_guard<std::mutex> g(r->lock);
  r->log.clear();
}

size_t BusDevice::HeldPower() const {
  Record* r = RecordOf(device_);
  std::lock_guard<std::mutex> g(r->lock);
  return r->held.size();
}

// Works in rounds, each taking the whole held list and completing it without the lock, because a
// completion may send a new power request that DispatchPower queues here. For example, round one
// completes a held S request, the driver above then asks for a D request, round two completes
// that, and round three finds nothing and returns. The answers are read anew for each round.
void BusDevice::CompleteHeldPower() {
  Record* r = RecordOf(device_);
  for (;;) {
    std::vector<PIRP> now;
    BusDeviceAnswers answers;
    {
      std::lock_guard<std::mutex> g(r->lock);
      now.swap(r->held);
      answers = r->answers;
    }
    if (now.empty()) return;
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    for (PIRP irp : now) AnswerPower(answers, irp);
    // Deferred calls queued during the completions run here if this takes the thread below
    // DISPATCH_LEVEL; power requests they send are picked up by the next round.
    KeLowerIrql(old);
  }
}

}  // namespace zelq::nt
