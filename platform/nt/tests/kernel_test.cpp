#include <gtest/gtest.h>

#include <vector>

#include "zelq/nt_host.h"

namespace {

TEST(Pool, TagsAccountAndInjectedFailures) {
  const ULONG tag = ZelqPoolTag("Test");
  void* a = ExAllocatePoolWithTag(NonPagedPool, 10, tag);
  void* b = ExAllocatePool(PagedPool, 20);
  EXPECT_EQ(zelq::nt::PoolBlocks(tag), 1u);
  // Bytes are counted as asked for, 10 here, with no rounding or header added.
  EXPECT_EQ(zelq::nt::PoolBytes(tag), 10u);
  EXPECT_EQ(zelq::nt::PoolBytes(kUntaggedPoolTag), 20u);
  // Arms one failure for this tag only. The untagged allocation that follows neither fails nor
  // uses it up.
  zelq::nt::FailPoolAllocations(tag, 1);
  void* other = ExAllocatePool(NonPagedPool, 1);
  EXPECT_NE(other, nullptr) << "other tags are not failed";
  ExFreePool(other);
  EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 1, tag), nullptr);
  void* c = ExAllocatePoolWithTag(NonPagedPool, 1, tag);
  EXPECT_NE(c, nullptr) << "only the next one failed";
  ExFreePoolWithTag(a, tag);
  ExFreePoolWithTag(c, tag);
  ExFreePool(b);
  EXPECT_EQ(zelq::nt::PoolBlocks(tag), 0u);
}

TEST(Events, NotificationReleasesAllSynchronizationOne) {
  struct Row {
    EVENT_TYPE type;
    LONG stateAfterWait;
  };
  for (Row row : {Row{NotificationEvent, 1}, Row{SynchronizationEvent, 0}}) {
    KEVENT e;
    KeInitializeEvent(&e, row.type, FALSE);
    // A timeout of zero polls: the wait reports the state and returns without blocking.
    LARGE_INTEGER poll{};
    EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
    // The answer is the state before the call, so 0 shows that the timed-out poll left the event
    // unsignalled.
    EXPECT_EQ(KeSetEvent(&e, 0, FALSE), 0);
    EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    // A met wait leaves a notification event at 1 but uses up the signal of a synchronization
    // event, leaving 0.
    EXPECT_EQ(KeReadStateEvent(&e), row.stateAfterWait);
  }
}

TEST(FastMutex, RaisesWhileHeldAndExcludesOthers) {
  FAST_MUTEX m;
  ExInitializeFastMutex(&m);
  ExAcquireFastMutex(&m);
  EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
  ExReleaseFastMutex(&m);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  EXPECT_TRUE(ExTryToAcquireFastMutex(&m));
  ExReleaseFastMutex(&m);
}

// The level is the thread's own bookkeeping, kept inline; a move the wrong
// way still stops the machine.
TEST(InterruptLevel, AMoveTheWrongWayStopsTheMachine) {
  // The statement runs in a child process, so the raised level never reaches this thread and the
  // next check still starts at PASSIVE_LEVEL.
  EXPECT_DEATH(
      {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        KeRaiseIrql(APC_LEVEL, &old);
      },
      "raising to a lower level");
  EXPECT_DEATH(KeLowerIrql(APC_LEVEL), "lowering to a higher level");
}

// Deferred calls wait for the thread to leave DISPATCH_LEVEL, and run there,
// once: not while it moves above it, nor when it comes down from above it
// to DISPATCH_LEVEL itself.
TEST(InterruptLevel, DeferredCallsRunOnceAsTheThreadLeavesDispatchLevel) {
  // Static because the deferred call is a plain function pointer and its lambda can capture
  // nothing; cleared so that a repeated run starts empty.
  static std::vector<KIRQL> ran;
  ran.clear();
  KIRQL passive, dispatch;
  KeRaiseIrql(DISPATCH_LEVEL, &passive);
  zelq::nt::QueueDeferredCall([](void*) { ran.push_back(KeGetCurrentIrql()); }, nullptr);
  KeRaiseIrql(DISPATCH_LEVEL + 1, &dispatch);
  // Comes down to DISPATCH_LEVEL only, which must not yet run the call.
  KeLowerIrql(dispatch);
  EXPECT_TRUE(ran.empty());
  // Leaving DISPATCH_LEVEL runs the call before the level drops, so the level it records is
  // DISPATCH_LEVEL.
  KeLowerIrql(passive);
  EXPECT_EQ(ran, std::vector<KIRQL>{DISPATCH_LEVEL});
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  KeRaiseIrql(DISPATCH_LEVEL, &passive);
  KeLowerIrql(passive);
  EXPECT_EQ(ran.size(), 1u) << "a call runs once";
}

TEST(UnicodeString, CompareAndCopy) {
  UNICODE_STRING a, b;
  RtlInitUnicodeString(&a, u"\\DosDevices\\ZELQ");
  RtlInitUnicodeString(&b, u"\\dosdevices\\zelq");
  // Length is in bytes: 16 characters of two bytes each.
  EXPECT_EQ(a.Length, 32);
  EXPECT_FALSE(RtlEqualUnicodeString(&a, &b, FALSE));
  EXPECT_TRUE(RtlEqualUnicodeString(&a, &b, TRUE));
  WCHAR buffer[6];
  UNICODE_STRING small{0, sizeof buffer, buffer};
  RtlCopyUnicodeString(&small, &a);
  // The buffer holds 6 characters, 12 bytes, so the copy keeps the first 6 of 16 and fills it
  // completely.
  EXPECT_EQ(small.Length, sizeof buffer) << "cut to the buffer, without room for a terminator";
  EXPECT_EQ(std::u16string(buffer, 6), u"\\DosDe");
}

// A device whose control requests complete with what its stack asks; the
// request reaches it through a link, and the caller's output is filled.
NTSTATUS Echo(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  ULONG code = s->Parameters.DeviceIoControl.IoControlCode;
  // Mixing in the code gives each method its own answer: CTL_CODE(0, 1, method, 0) is 4 + method,
  // so the three requests expect 0x1238, 0x1239 and 0x123A.
  ULONG value = 0x1234 + code;
  // A buffered request has a system buffer that is copied back on completion; a direct one
  // describes the caller's own memory by an MDL, which must be mapped first.
  void* out = METHOD_FROM_CTL_CODE(code) == METHOD_BUFFERED ? irp->AssociatedIrp.SystemBuffer
                                                            : MmGetSystemAddressForMdlSafe(irp->MdlAddress, 0);
  std::memcpy(out, &value, sizeof value);
  irp->IoStatus.Status = STATUS_SUCCESS;
  // Tells the completion how many bytes are valid; with zero, a buffered request would copy
  // nothing back.
  irp->IoStatus.Information = sizeof value;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS EchoEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, u"\\Device\\Echo");
  RtlInitUnicodeString(&link, u"\\DosDevices\\ECHO");
  PDEVICE_OBJECT device;
  NTSTATUS status = IoCreateDevice(driver, 16, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (NT_SUCCESS(status)) status = IoCreateSymbolicLink(&link, &name);
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Echo;
  driver->DriverUnload = [](PDRIVER_OBJECT) {
    UNICODE_STRING l;
    RtlInitUnicodeString(&l, u"\\DosDevices\\ECHO");
    IoDeleteSymbolicLink(&l);
  };
  return status;
}

TEST(Io, ControlRequestsThroughALinkFillTheCallersOutput) {
  PDRIVER_OBJECT driver;
  ASSERT_TRUE(NT_SUCCESS(zelq::nt::LoadDriver(u"Echo", EchoEntry, &driver)));
  UNICODE_STRING name;
  // Differs in case from the link the driver made, so the lookup has to ignore case.
  RtlInitUnicodeString(&name, u"\\DOSDEVICES\\echo");
  for (ULONG method : {METHOD_BUFFERED, METHOD_IN_DIRECT, METHOD_OUT_DIRECT}) {
    SCOPED_TRACE(method);
    PFILE_OBJECT file;
    PDEVICE_OBJECT device;
    ASSERT_TRUE(NT_SUCCESS(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &device)));
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb{};
    ULONG out = 0;
    ULONG code = CTL_CODE(0, 1, method, FILE_ANY_ACCESS);
    PIRP irp = IoBuildDeviceIoControlRequest(code, device, nullptr, 0, &out, sizeof out, FALSE, &done, &iosb);
    ASSERT_TRUE(irp);
    EXPECT_EQ(IoCallDriver(device, irp), STATUS_SUCCESS);
    // The driver completes the request inside IoCallDriver, so the event is read here without a
    // wait.
    EXPECT_EQ(KeReadStateEvent(&done), 1);
    EXPECT_EQ(iosb.Information, sizeof out);
    EXPECT_EQ(out, 0x1234 + code);
    // The reference belongs to the file object; the device pointer carries none of its own to give
    // back.
    ObDereferenceObject(file);
  }
  zelq::nt::UnloadDriver(driver);
  PFILE_OBJECT file;
  PDEVICE_OBJECT device;
  // The unload routine deleted the link, so the name no longer resolves.
  EXPECT_EQ(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &device), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(zelq::nt::PoolBlocks(), 0u);
}

}  // namespace
