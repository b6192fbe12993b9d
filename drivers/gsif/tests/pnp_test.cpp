// The Plug and Play machine: each request sequence as the manager sends it,
// and what the device is and offers afterwards.
#include "shell_fixture.h"

namespace brolvane::testing {
namespace {

enum Op {
  kStart,
  kQueryStop,
  kStop,
  kCancelStop,
  kQueryRemove,
  kCancelRemove,
  kSurprise,
  kQueryInterface,
  kEnumerated,
  kStopSequence,
  kOpen,
  kClose
};

// Sends one step and returns its status. kOpen stores the file object through `handle` and kClose
// reads it from there, so a row may close only after it has opened.
NTSTATUS Do(Shell& s, Op op, PFILE_OBJECT* handle) {
  PDEVICE_OBJECT pdo = s.bus->Device();
  switch (op) {
    case kStart:
      return zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE);
    case kQueryStop:
      return zelq::nt::SendPnp(pdo, IRP_MN_QUERY_STOP_DEVICE);
    case kStop:
      return zelq::nt::SendPnp(pdo, IRP_MN_STOP_DEVICE);
    case kCancelStop:
      return zelq::nt::SendPnp(pdo, IRP_MN_CANCEL_STOP_DEVICE);
    case kQueryRemove:
      return zelq::nt::SendPnp(pdo, IRP_MN_QUERY_REMOVE_DEVICE);
    case kCancelRemove:
      return zelq::nt::SendPnp(pdo, IRP_MN_CANCEL_REMOVE_DEVICE);
    case kSurprise:
      // A helper call rather than a single minor code, as is the stop sequence below.
      return zelq::nt::SurpriseRemoval(pdo);
    case kQueryInterface:
      return zelq::nt::SendPnp(pdo, IRP_MN_QUERY_INTERFACE);
    case kEnumerated:
      return zelq::nt::SendPnp(pdo, IRP_MN_DEVICE_ENUMERATED);
    case kStopSequence:
      return zelq::nt::StopDevice(pdo);
    case kOpen:
      return zelq::nt::OpenDevice(u"\\DosDevices\\VADUD60", {false, true}, handle);
    case kClose:
      return zelq::nt::CloseDevice(*handle);
  }
  // Each listed step returns from the switch, so only a value outside the enum gets here.
  return STATUS_UNSUCCESSFUL;
}

struct Row {
  const char* name;
  std::vector<Op> ops;
  zelq::nt::BusDeviceAnswers answers;
  // The status of the final step alone; what the earlier ones returned is not checked, only the
  // state they lead to.
  NTSTATUS last;
  ULONG state;
  bool registered;
  // A debug line the row must leave behind; null means none is looked for.
  const char* trace = nullptr;
};

// Overrides one answer of the device below and leaves the rest at their defaults. The member
// pointer picks which, so With(&A::start, ...) refuses the start and nothing else.
zelq::nt::BusDeviceAnswers With(NTSTATUS zelq::nt::BusDeviceAnswers::*field, NTSTATUS value) {
  zelq::nt::BusDeviceAnswers a;
  a.*field = value;
  return a;
}

TEST(Pnp, SequenceTable) {
  using A = zelq::nt::BusDeviceAnswers;
  // The registration outlasts a pending stop or removal and goes only when the device really stops
  // or vanishes. A stop or removal query that fails leaves the device started, while a cancel
  // refused below leaves it pending.
  const Row rows[] = {
      {"start", {kStart}, {}, STATUS_SUCCESS, kStarted, true},
      {"start refused below",
       {kStart},
       With(&A::start, STATUS_DEVICE_CONFIGURATION_ERROR),
       STATUS_DEVICE_CONFIGURATION_ERROR,
       kStopped,
       false},
      {"stop after its query", {kStart, kQueryStop, kStop}, {}, STATUS_SUCCESS, kStopped, false},
      {"stop without a query",
       {kStart, kStop},
       {},
       STATUS_SUCCESS,
       kStopped,
       false,
       "STOP with no previous QUERY_STOP!\n"},
      {"stop cancelled", {kStart, kQueryStop, kCancelStop}, {}, STATUS_SUCCESS, kStarted, true},
      {"cancel refused below",
       {kStart, kQueryStop, kCancelStop},
       With(&A::cancel, STATUS_UNSUCCESSFUL),
       STATUS_UNSUCCESSFUL,
       kStopPending,
       true,
       "Status C0000001 returned by PDO for IRP_MN_CANCEL_STOP_DEVICE"},
      {"stop query refused below",
       {kStart, kStopSequence},
       With(&A::queryStop, STATUS_DEVICE_BUSY),
       STATUS_DEVICE_BUSY,
       kStarted,
       true},
      {"stop again after start", {kStart, kStopSequence, kStart}, {}, STATUS_SUCCESS, kStarted, true},
      {"cancel stop when none pending", {kStart, kCancelStop}, {}, STATUS_SUCCESS, kStarted, true},
      {"removal cancelled", {kStart, kQueryRemove, kCancelRemove}, {}, STATUS_SUCCESS, kStarted, true},
      {"removal cancel refused below",
       {kStart, kQueryRemove, kCancelRemove},
       With(&A::cancel, STATUS_UNSUCCESSFUL),
       STATUS_UNSUCCESSFUL,
       kRemovePending,
       true,
       "Status C0000001 returned by PDO for IRP_MN_CANCEL_REMOVE_DEVICE"},
      {"removal query with a handle open",
       {kStart, kOpen, kQueryRemove},
       {},
       STATUS_DEVICE_BUSY,
       kStarted,
       true,
       "Failing removal query due to open handles\n"},
      {"removal query once it closed", {kStart, kOpen, kClose, kQueryRemove}, {}, STATUS_SUCCESS, kRemovePending, true},
      {"surprise removal", {kStart, kSurprise}, {}, STATUS_SUCCESS, kSurpriseRemoved, false},
      {"a request not handled keeps its status", {kStart, kQueryInterface}, {}, STATUS_NOT_SUPPORTED, kStarted, true},
      {"a minor past the table keeps its status", {kStart, kEnumerated}, {}, STATUS_NOT_SUPPORTED, kStarted, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Otherwise a line traced by an earlier row could satisfy this one.
    zelq::nt::ClearDebugLines();
    // A new shell for each row, so no state carries over from the row before.
    Shell s(row.answers);
    PFILE_OBJECT handle = nullptr;
    // No row expects this value, so a row without steps would fail.
    NTSTATUS last = STATUS_PENDING;
    for (Op op : row.ops) last = Do(s, op, &handle);
    EXPECT_EQ(last, row.last);
    EXPECT_EQ(s.Extension()->pnpState, row.state);
    EXPECT_EQ(s.Registered(), row.registered);
    if (row.trace) {
      EXPECT_TRUE(Traced(row.trace));
    }
    // A row may end with its handle still open. The pointer stays set after kClose, so the
    // reference count tells whether there is anything left to close.
    if (handle && s.fdo->ReferenceCount) zelq::nt::CloseDevice(handle);
  }
  // Checked after the loop, when the shells of all rows are gone and should have returned their
  // pool.
  EXPECT_EQ(zelq::nt::PoolLeaks(), std::vector<std::string>{});
}

TEST(Pnp, CapabilitiesAreKeptWhenAsked) {
  zelq::nt::BusDeviceAnswers a;
  // A value the test can recognize: the device below reports D1 for S1, and the extension should
  // then hold the same.
  a.capabilities.DeviceState[PowerSystemSleeping1] = PowerDeviceD1;
  Shell s(a);
  DEVICE_CAPABILITIES c;
  EXPECT_EQ(zelq::nt::QueryCapabilities(s.bus->Device(), &c), STATUS_SUCCESS);
  EXPECT_EQ(s.Extension()->capabilities.DeviceState[PowerSystemSleeping1], PowerDeviceD1);
  EXPECT_EQ(s.Extension()->capabilities.Version, 1);
  // Version 0 goes down untouched and is not kept.
  a.capabilities.DeviceState[PowerSystemSleeping1] = PowerDeviceD2;
  // The device below now answers D2, so an answer kept by mistake would replace the D1 seen above.
  s.bus->SetAnswers(a);
  // Zeroing the record is what makes its version 0.
  RtlZeroMemory(&c, sizeof c);
  EXPECT_EQ(zelq::nt::SendPnp(s.bus->Device(), IRP_MN_QUERY_CAPABILITIES, &c), STATUS_SUCCESS);
  EXPECT_EQ(s.Extension()->capabilities.DeviceState[PowerSystemSleeping1], PowerDeviceD1);
}

TEST(Pnp, OnlyTheSystemAndAdministratorsOpenTheDevice) {
  Shell s;
  PFILE_OBJECT handle;
  // With neither flag set the caller is refused; either flag alone is enough, the first here and
  // the second in the table's kOpen.
  EXPECT_EQ(zelq::nt::OpenDevice(u"\\DosDevices\\VADUD60", {}, &handle), STATUS_ACCESS_DENIED);
  EXPECT_EQ(zelq::nt::OpenDevice(u"\\DosDevices\\VADUD60", {true, false}, &handle), STATUS_SUCCESS);
  // The count is 1 although this was the second attempt: the refused open took no reference.
  EXPECT_TRUE(Traced("GSIF open user mode refcount: 1\n"));
  EXPECT_EQ(zelq::nt::CloseDevice(handle), STATUS_SUCCESS);
}

TEST(Pnp, TheDriverTracesItsLifeAndRemovalDeletesTheDevice) {
  zelq::nt::ClearDebugLines();
  {
    Shell s;
    EXPECT_EQ(zelq::nt::SendPnp(s.bus->Device(), IRP_MN_START_DEVICE), STATUS_SUCCESS);
    EXPECT_EQ(zelq::nt::RemoveDevice(s.bus->Device()), STATUS_SUCCESS);
    // Nothing is left attached above the bus's device once removal has finished.
    EXPECT_EQ(s.bus->Device()->AttachedDevice, nullptr);
    EXPECT_FALSE(s.Registered());
    // Removal deleted this device object, so the shell must not keep a pointer to it.
    s.fdo = nullptr;
  }
  std::vector<std::string> lines = zelq::nt::DebugLines();
  // Looked for after the shell has gone, because the scope above never unloads the driver itself
  // and the unloading lines come only as the shell ends. Each line is sought by itself, so their
  // order is not checked.
  for (const char* line : {"GSIF: HwAddDevice\r\n", "Registering GSIF\n", "QVDAInterface\n", "Disabling GSIF\n",
                           "Releasing GSIF interface\n", "~CGSIFInterface\n", "~QVDAInterface\n", "Unloading GSIF\n",
                           "Exit Unloading GSIF\n"})
    EXPECT_TRUE(Traced(line)) << line;
  EXPECT_EQ(zelq::nt::PoolLeaks(), std::vector<std::string>{});
}

}  // namespace
}  // namespace brolvane::testing
