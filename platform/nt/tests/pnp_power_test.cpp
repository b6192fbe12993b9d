/*
 * Tests Plug and Play, power, secure opens, remove locks and device interfaces on a two-device
 * stack: a small function driver attached above a simulated bus device. The bus device answers
 * each request with a status set by the test and logs what reached it, while the function driver
 * forwards requests and notes the start status it saw. Most tests send a request at the stack,
 * then compare the returned status with the bus log or the power log. The fixture builds the stack
 * afresh for each test and, once it is torn down, requires that no pool memory is left.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zelq/nt_bus_device.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"

namespace {

using zelq::nt::BusDevice;
using zelq::nt::BusDeviceAnswers;

// A function driver that forwards start synchronously, passes every other
// request down and starts the next power request for each power request.
struct Fdo {
  // What the attach returned: the device that requests are passed down to.
  PDEVICE_OBJECT lower;
  // The start status as seen between the bus completing the request and this driver completing it,
  // so a test can compare it with what the sender got.
  NTSTATUS forwarded;
};

// Stops the completion here and hands the request back to FdoPnp. Without this status the request
// would go on completing and could be gone before FdoPnp reads its result.
NTSTATUS Signal(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS FdoPnp(PDEVICE_OBJECT device, PIRP irp) {
  auto* f = static_cast<Fdo*>(device->DeviceExtension);
  if (IoGetCurrentIrpStackLocation(irp)->MinorFunction != IRP_MN_START_DEVICE) {
    // Lets the lower driver use this same stack location, so it sees the same parameters. That
    // suits a request this driver does not look at again.
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(f->lower, irp);
  }
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  // The completion routine is stored in the next location, so that one needs its own copy of the
  // parameters; skipping would leave no place for the routine.
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, Signal, &done, TRUE, TRUE, TRUE);
  // The event lives on this stack frame, so the function must not go on until a pending request
  // has run Signal. If the call was not pending, Signal has already run.
  if (IoCallDriver(f->lower, irp) == STATUS_PENDING)
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  f->forwarded = irp->IoStatus.Status;
  // Read before completing, because the request may no longer exist afterwards.
  NTSTATUS status = irp->IoStatus.Status;
  // Resumes the completion that Signal stopped; without it the sender would never get its answer.
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS FdoPower(PDEVICE_OBJECT device, PIRP irp) {
  // Has to be called while the current stack location is still this driver's, so it comes before
  // the skip. The power log counts it per device.
  PoStartNextPowerIrp(irp);
  IoSkipCurrentIrpStackLocation(irp);
  return PoCallDriver(static_cast<Fdo*>(device->DeviceExtension)->lower, irp);
}

NTSTATUS FdoCreateClose(PDEVICE_OBJECT, PIRP irp) {
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

// Sets no AddDevice routine: the fixture creates and attaches the device by hand.
NTSTATUS FdoEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->MajorFunction[IRP_MJ_PNP] = FdoPnp;
  driver->MajorFunction[IRP_MJ_POWER] = FdoPower;
  driver->MajorFunction[IRP_MJ_CREATE] = FdoCreateClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = FdoCreateClose;
  return STATUS_SUCCESS;
}

// Holds one bus device with the function device attached above it. Tests change the bus answers
// and send requests to bus->Device(); these still enter at the top of the stack and so pass
// through the function driver first.
class Stack : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = BusDevice::Create(64, u"ZELQBUS\\TEST\\1");
    ASSERT_TRUE(NT_SUCCESS(zelq::nt::LoadDriver(u"TestFdo", FdoEntry, &driver)));
    ASSERT_TRUE(NT_SUCCESS(IoCreateDevice(driver, sizeof(Fdo), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo)));
    ext = static_cast<Fdo*>(fdo->DeviceExtension);
    ext->lower = IoAttachDeviceToDeviceStack(fdo, bus->Device());
    // The power log is shared by the whole process, so entries of an earlier test would upset the
    // counts.
    zelq::nt::ClearPowerLog();
  }
  void TearDown() override {
    // Taken apart from the top down: the function device lets go of the bus device before its
    // driver is unloaded, and the bus device goes last.
    IoDetachDevice(ext->lower);
    zelq::nt::UnloadDriver(driver);
    bus.reset();
    // Only meaningful after the steps above, since the devices themselves hold pool memory until
    // then.
    EXPECT_TRUE(zelq::nt::PoolLeaks().empty()) << ::testing::PrintToString(zelq::nt::PoolLeaks());
  }
  std::unique_ptr<BusDevice> bus;
  PDRIVER_OBJECT driver = nullptr;
  PDEVICE_OBJECT fdo = nullptr;
  Fdo* ext = nullptr;
};

TEST_F(Stack, StartForwardedSynchronouslyGetsTheBusStatus) {
  // A failure has to come through as unchanged as a success, both to the driver in the middle and
  // to the sender.
  for (NTSTATUS answer : {STATUS_SUCCESS, STATUS_DEVICE_CONFIGURATION_ERROR}) {
    BusDeviceAnswers a;
    a.start = answer;
    bus->SetAnswers(a);
    EXPECT_EQ(zelq::nt::SendPnp(bus->Device(), IRP_MN_START_DEVICE), answer);
    EXPECT_EQ(ext->forwarded, answer);
  }
}

TEST_F(Stack, ManagerSequencesAndUnhandledMinorsKeepTheirStatus) {
  BusDeviceAnswers a;
  a.queryRemove = STATUS_DEVICE_BUSY;
  bus->SetAnswers(a);
  // The refused query (0x01) is followed by a cancel (0x03) and not by a remove, and the caller
  // gets the refusal.
  EXPECT_EQ(zelq::nt::RemoveDevice(bus->Device()), STATUS_DEVICE_BUSY);
  EXPECT_EQ(zelq::nt::StopDevice(bus->Device()), STATUS_SUCCESS);
  // No one in the stack handles this minor, so the status the request started with comes back.
  EXPECT_EQ(zelq::nt::SendPnp(bus->Device(), IRP_MN_QUERY_INTERFACE), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(bus->Log(),
            (std::vector<std::string>{"pnp 0x01 -> 0x80000011", "pnp 0x03 -> 0x00000000", "pnp 0x05 -> 0x00000000",
                                      "pnp 0x04 -> 0x00000000", "pnp 0x08 -> 0xC00000BB"}));
}

// A stop called off is cancelled whether the query agreed or not.
TEST_F(Stack, AStopCalledOffIsCancelledAfterItsQuery) {
  for (NTSTATUS query : {STATUS_SUCCESS, STATUS_DEVICE_BUSY}) {
    BusDeviceAnswers a;
    a.queryStop = query;
    bus->SetAnswers(a);
    // Each round compares the whole log, so entries of the round before must go.
    bus->ClearLog();
    EXPECT_EQ(zelq::nt::QueryStopThenCancel(bus->Device()), query);
    char text[40];
    std::snprintf(text, sizeof text, "pnp 0x05 -> 0x%08X", static_cast<unsigned>(query));
    EXPECT_EQ(bus->Log(), (std::vector<std::string>{text, "pnp 0x06 -> 0x00000000"}));
  }
}

TEST_F(Stack, CapabilitiesKeepTheCallersSizeAndVersion) {
  BusDeviceAnswers a;
  // A version the bus should not be able to pass on: the caller's 1 must survive while the device
  // state table is taken over.
  a.capabilities.Version = 7;
  a.capabilities.DeviceState[PowerSystemSleeping1] = PowerDeviceD1;
  bus->SetAnswers(a);
  DEVICE_CAPABILITIES c;
  EXPECT_EQ(zelq::nt::QueryCapabilities(bus->Device(), &c), STATUS_SUCCESS);
  EXPECT_EQ(c.Size, sizeof c);
  EXPECT_EQ(c.Version, 1);
  EXPECT_EQ(c.DeviceState[PowerSystemSleeping1], PowerDeviceD1);
}

TEST_F(Stack, PowerRequestsAtOnceAndLaterAreAudited) {
  for (bool later : {false, true}) {
    BusDeviceAnswers a;
    a.completePowerLater = later;
    bus->SetAnswers(a);
    zelq::nt::ClearPowerLog();
    zelq::nt::PowerRequest r = zelq::nt::SendSystemPower(bus->Device(), IRP_MN_SET_POWER, PowerSystemSleeping3);
    // With later set, the bus keeps the request and it is still open here; otherwise it was
    // completed during the send.
    EXPECT_EQ(r.Done(), !later);
    EXPECT_EQ(bus->HeldPower(), later ? 1u : 0u);
    // Called in both rounds; when nothing is held it has nothing to complete.
    bus->CompleteHeldPower();
    EXPECT_EQ(r.Wait(), STATUS_SUCCESS);
    auto log = zelq::nt::PowerLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].done);
    // Order matters: the request travels from the function device down to the bus device.
    EXPECT_EQ(log[0].reached, (std::vector<PDEVICE_OBJECT>{fdo, bus->Device()}));
    // Each driver must ask for the next power request exactly once per request, whether completion
    // is immediate or delayed.
    EXPECT_EQ(log[0].startedNext, (std::map<PDEVICE_OBJECT, int>{{fdo, 1}, {bus->Device(), 1}}));
  }
}

// The power log as "query S3 to N": the request and the stack it was sent
// to (0: this fixture's, 1: the other).
std::vector<std::string> SystemRequests(PDEVICE_OBJECT first) {
  std::vector<std::string> out;
  for (const zelq::nt::PowerAudit& a : zelq::nt::PowerLog()) {
    if (a.type != SystemPowerState) continue;
    out.push_back(std::string(a.minor == IRP_MN_SET_POWER ? "set S" : "query S") +
                  std::to_string(static_cast<int>(a.state.SystemState) - 1) + " to " +
                  (a.reached.front() == first ? "0" : "1"));
  }
  return out;
}

// Every stack agrees to sleep before any is put to sleep; one that refuses
// leaves every stack asked awake.
TEST_F(Stack, SystemSleepQueriesEveryStackFirstAndARefusalCallsItOff) {
  auto other = BusDevice::Create(64, u"ZELQBUS\\TEST\\2");
  std::vector<PDEVICE_OBJECT> stacks{bus->Device(), other->Device()};
  EXPECT_EQ(zelq::nt::SetSystemPower(stacks, PowerSystemSleeping3), STATUS_SUCCESS);
  // Waking is not a matter for agreement: the log below shows sets to S0 with no queries before
  // them.
  EXPECT_EQ(zelq::nt::SetSystemPower(stacks, PowerSystemWorking), STATUS_SUCCESS);
  EXPECT_EQ(SystemRequests(fdo), (std::vector<std::string>{"query S3 to 0", "query S3 to 1", "set S3 to 0",
                                                           "set S3 to 1", "set S0 to 0", "set S0 to 1"}));
  zelq::nt::ClearPowerLog();
  BusDeviceAnswers refuses;
  refuses.power = STATUS_DEVICE_BUSY;
  // The second stack refuses, so the first has already agreed by then and must be told to stay
  // awake.
  other->SetAnswers(refuses);
  EXPECT_EQ(zelq::nt::SetSystemPower(stacks, PowerSystemSleeping1), STATUS_DEVICE_BUSY);
  // No stack gets a set to S1. Both get a set to S0, including the one that refused.
  EXPECT_EQ(SystemRequests(fdo),
            (std::vector<std::string>{"query S1 to 0", "query S1 to 1", "set S0 to 0", "set S0 to 1"}));
  for (const zelq::nt::PowerAudit& a : zelq::nt::PowerLog()) EXPECT_TRUE(a.done);
}

struct Asked {
  int calls = 0;
  UCHAR minor = 0;
  POWER_STATE state{};
  // Starts as pending so that a callback that never ran cannot pass for success.
  NTSTATUS status = STATUS_PENDING;
};

void AskedDone(PDEVICE_OBJECT, UCHAR minor, POWER_STATE state, PVOID context, PIO_STATUS_BLOCK result) {
  auto* a = static_cast<Asked*>(context);
  // Counted, not just flagged, so that a second call for one request would show.
  ++a->calls;
  a->minor = minor;
  a->state = state;
  a->status = result->Status;
}

TEST_F(Stack, DriverAskedDeviceRequestsCompleteThroughTheirCallback) {
  POWER_STATE d3;
  d3.DeviceState = PowerDeviceD3;
  Asked asked;
  // Pending is the answer for an accepted request even when, as here, the callback has already run
  // before the call returns.
  EXPECT_EQ(PoRequestPowerIrp(bus->Device(), IRP_MN_SET_POWER, d3, AskedDone, &asked, nullptr), STATUS_PENDING);
  EXPECT_EQ(asked.calls, 1);
  EXPECT_EQ(asked.minor, IRP_MN_SET_POWER);
  EXPECT_EQ(asked.state.DeviceState, PowerDeviceD3);
  EXPECT_EQ(asked.status, STATUS_SUCCESS);
  EXPECT_EQ(bus->Log().back(), "power set D3");
  // A minor that cannot be asked for this way is turned down before any request is made.
  EXPECT_EQ(PoRequestPowerIrp(bus->Device(), IRP_MN_POWER_SEQUENCE, d3, AskedDone, &asked, nullptr),
            STATUS_INVALID_PARAMETER_2);
  zelq::nt::FailPowerRequests(1);
  EXPECT_EQ(PoRequestPowerIrp(bus->Device(), IRP_MN_SET_POWER, d3, AskedDone, &asked, nullptr),
            STATUS_INSUFFICIENT_RESOURCES);
  // Still 1: neither the rejected minor nor the injected allocation failure reached the callback.
  EXPECT_EQ(asked.calls, 1);
  POWER_STATE before = PoSetPowerState(fdo, DevicePowerState, d3);
  // The call returns the state reported before; nothing had been reported for this new device.
  EXPECT_EQ(before.DeviceState, PowerDeviceUnspecified);
  EXPECT_EQ(zelq::nt::ReportedPowerState(fdo, DevicePowerState).DeviceState, PowerDeviceD3);
  EXPECT_EQ(zelq::nt::PowerStateReports(fdo), 1u);
}

TEST_F(Stack, SecureDeviceOpensOnlyForWhomItGrants) {
  UNICODE_STRING name, sddl;
  RtlInitUnicodeString(&name, u"\\DosDevices\\SECURETEST");
  // Grants full access to the local system and to administrators, and to nobody else.
  RtlInitUnicodeString(&sddl, u"D:P(A;;GA;;;SY)(A;;GA;;;BA)");
  PDEVICE_OBJECT secure;
  ASSERT_EQ(IoCreateDeviceSecure(driver, sizeof(Fdo), &name, FILE_DEVICE_UNKNOWN, 0, TRUE, &sddl, nullptr, &secure),
            STATUS_SUCCESS);
  PFILE_OBJECT file = nullptr, second = nullptr;
  EXPECT_EQ(zelq::nt::OpenDevice(u"\\DosDevices\\securetest", {}, &file), STATUS_ACCESS_DENIED);
  // A denied open must not leave a reference behind, or the exclusive device would count as in
  // use.
  EXPECT_EQ(secure->ReferenceCount, 0);
  ASSERT_EQ(zelq::nt::OpenDevice(u"\\DosDevices\\SECURETEST", {false, true}, &file), STATUS_SUCCESS);
  // Refused because the device was created exclusive and the first file is still open.
  EXPECT_EQ(zelq::nt::OpenDevice(u"\\DosDevices\\SECURETEST", {true, false}, &second), STATUS_ACCESS_DENIED)
      << "exclusive";
  EXPECT_EQ(zelq::nt::CloseDevice(file), STATUS_SUCCESS);
  EXPECT_EQ(secure->ReferenceCount, 0);
  // A descriptor naming this SID is rejected when the device is created, not later at open.
  RtlInitUnicodeString(&sddl, u"D:P(A;;GA;;;S-1-5-99)");
  PDEVICE_OBJECT refused;
  EXPECT_EQ(IoCreateDeviceSecure(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &sddl, nullptr, &refused),
            STATUS_INVALID_PARAMETER);
  IoDeleteDevice(secure);
}

TEST(RemoveLock, HoldersDelayRemovalAndLateComersAreRefused) {
  IO_REMOVE_LOCK lock;
  IoInitializeRemoveLock(&lock, 0, 0, 0);
  ASSERT_EQ(IoAcquireRemoveLock(&lock, nullptr), STATUS_SUCCESS);
  ASSERT_EQ(IoAcquireRemoveLock(&lock, nullptr), STATUS_SUCCESS);
  IoReleaseRemoveLock(&lock, nullptr);
  // Gives up the last hold and waits for the others. There are none, so it returns; with another
  // hold outstanding this single thread would block for good.
  IoReleaseRemoveLockAndWait(&lock, nullptr);
  EXPECT_EQ(lock.IoCount, 0);
  EXPECT_EQ(IoAcquireRemoveLock(&lock, nullptr), STATUS_DELETE_PENDING);
  // The refused attempt took its count back, so it cannot hold up the removal.
  EXPECT_EQ(lock.IoCount, 0);
}

const GUID kClass = {0x11112222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x88}};

// Returns a DWORD value under \Registry\Machine, or 0xFFFFFFFF if the key or the value cannot be
// read. Callers can thus tell a stored 0 from a missing value.
ULONG ReadDword(const std::u16string& path, const char16_t* value) {
  UNICODE_STRING p, v;
  // Must outlive the open call: the UNICODE_STRING points into this string and does not copy it.
  std::u16string full = u"\\Registry\\Machine\\" + path;
  RtlInitUnicodeString(&p, full.c_str());
  RtlInitUnicodeString(&v, value);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &p, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE key;
  if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &oa))) return 0xFFFFFFFF;
  // The data follows the fixed part of the structure, so the buffer has room for both; the
  // alignment allows it to be read as that structure.
  alignas(8) UCHAR buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + sizeof(ULONG)];
  ULONG length, data = 0xFFFFFFFF;
  if (NT_SUCCESS(ZwQueryValueKey(key, &v, KeyValuePartialInformation, buffer, sizeof buffer, &length)))
    std::memcpy(&data, reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer)->Data, sizeof data);
  ZwClose(key);
  return data;
}

TEST_F(Stack, DeviceInterfacesLiveInTheRegistry) {
  UNICODE_STRING link{}, again{};
  ASSERT_EQ(IoRegisterDeviceInterface(bus->Device(), &kClass, nullptr, &link), STATUS_SUCCESS);
  // Length counts bytes and a character takes two.
  std::u16string name(link.Buffer, link.Length / 2);
  EXPECT_EQ(name, u"\\??\\ZELQBUS#TEST#1#{11112222-3333-4444-5555-666677778888}");
  // Registering the same class again gives the same name, but in a string of its own that has to
  // be freed separately.
  ASSERT_EQ(IoRegisterDeviceInterface(bus->Device(), &kClass, nullptr, &again), STATUS_SUCCESS);
  EXPECT_TRUE(RtlEqualUnicodeString(&link, &again, FALSE));
  RtlFreeUnicodeString(&again);
  EXPECT_EQ(IoRegisterDeviceInterface(fdo, &kClass, nullptr, &again), STATUS_INVALID_DEVICE_REQUEST)
      << "only a physical device has an instance";

  const std::u16string key =
      u"System\\CurrentControlSet\\Control\\DeviceClasses\\{11112222-3333-4444-5555-666677778888}\\"
      u"##?#ZELQBUS#TEST#1#{11112222-3333-4444-5555-666677778888}\\#";
  // Registering alone does not enable an interface.
  EXPECT_TRUE(zelq::nt::EnabledDeviceInterfaces(kClass).empty());
  EXPECT_EQ(IoSetDeviceInterfaceState(&link, TRUE), STATUS_SUCCESS);
  // Enabling twice is reported by a status of its own, which counts as success under NT_SUCCESS;
  // disabling twice, further down, is an error.
  EXPECT_EQ(IoSetDeviceInterfaceState(&link, TRUE), STATUS_OBJECT_NAME_EXISTS);
  EXPECT_EQ(ReadDword(key + u"\\Control", u"Linked"), 1u);
  EXPECT_EQ(zelq::nt::EnabledDeviceInterfaces(kClass), std::vector<std::u16string>{name});

  HANDLE parameters;
  ASSERT_EQ(IoOpenDeviceInterfaceRegistryKey(&link, KEY_ALL_ACCESS, &parameters), STATUS_SUCCESS);
  UNICODE_STRING value;
  RtlInitUnicodeString(&value, u"Probe");
  ULONG v = 42;
  EXPECT_EQ(ZwSetValueKey(parameters, &value, 0, REG_DWORD, &v, sizeof v), STATUS_SUCCESS);
  ZwClose(parameters);
  EXPECT_EQ(ReadDword(key + u"\\Device Parameters", u"Probe"), 42u);

  EXPECT_EQ(IoSetDeviceInterfaceState(&link, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(IoSetDeviceInterfaceState(&link, FALSE), STATUS_OBJECT_NAME_NOT_FOUND);
  // The value is kept and set to 0; a deleted one would read as 0xFFFFFFFF.
  EXPECT_EQ(ReadDword(key + u"\\Control", u"Linked"), 0u);
  // Enabled once more so that removing the device has an interface to switch off.
  EXPECT_EQ(IoSetDeviceInterfaceState(&link, TRUE), STATUS_SUCCESS);
  RtlFreeUnicodeString(&link);
  std::vector<std::u16string> none;
  bus.reset();  // the device goes, and its interfaces with it
  EXPECT_EQ(zelq::nt::EnabledDeviceInterfaces(kClass), none);
  // The key outlives the device, with only its linked mark cleared.
  EXPECT_EQ(ReadDword(key + u"\\Control", u"Linked"), 0u);
  bus = BusDevice::Create(64, u"ZELQBUS\\TEST\\1");
  // TearDown detaches through this pointer, which would otherwise still name the destroyed device.
  ext->lower = bus->Device();
}

}  // namespace
