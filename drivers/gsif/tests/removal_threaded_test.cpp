// Removal while a handle is open: it waits for the handle, and what
// arrives meanwhile is refused without holding anything.
#include <atomic>
#include <thread>

#include "shell_fixture.h"

namespace brolvane::testing {
namespace {

NTSTATUS SendCreateOrClose(PDEVICE_OBJECT fdo, UCHAR major, PFILE_OBJECT file) {
  PIRP irp = IoAllocateIrp(fdo->StackSize, FALSE);
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = major;
  next->FileObject = file;
  IoSetCompletionRoutine(
      irp,
      [](PDEVICE_OBJECT, PIRP, PVOID e) {
        KeSetEvent(static_cast<PKEVENT>(e), 0, FALSE);
        return STATUS_MORE_PROCESSING_REQUIRED;
      },
      &done, TRUE, TRUE, TRUE);
  IoCallDriver(fdo, irp);
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  return status;
}

TEST(Removal, WaitsForTheOpenHandleAndRefusesWhatComesMeanwhile) {
  Shell s;
  PDEVICE_OBJECT pdo = s.bus->Device();
  ASSERT_EQ(zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE), STATUS_SUCCESS);
  PFILE_OBJECT handle;
  ASSERT_EQ(zelq::nt::OpenDevice(u"\\DosDevices\\VADUD60", {false, true}, &handle), STATUS_SUCCESS);
  ASSERT_EQ(zelq::nt::SurpriseRemoval(pdo), STATUS_SUCCESS);

  std::atomic<bool> removed{false};
  std::thread remover([&] {
    EXPECT_EQ(zelq::nt::SendPnp(pdo, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
    removed = true;
  });
  // A create is refused once the removal began; until then it is let in
  // and closed again.
  FILE_OBJECT late{};
  late.DeviceObject = s.fdo;
  EXPECT_TRUE(zelq::testing::AwaitCondition([&] {
    NTSTATUS status = SendCreateOrClose(s.fdo, IRP_MJ_CREATE, &late);
    if (status == STATUS_SUCCESS) SendCreateOrClose(s.fdo, IRP_MJ_CLOSE, &late);
    return status == STATUS_DELETE_PENDING;
  }));
  // Its close releases nothing.
  EXPECT_EQ(SendCreateOrClose(s.fdo, IRP_MJ_CLOSE, &late), STATUS_SUCCESS);

  zelq::nt::ClearPowerLog();
  zelq::nt::PowerRequest power = zelq::nt::SendSystemPower(pdo, IRP_MN_SET_POWER, PowerSystemSleeping3);
  EXPECT_EQ(power.Wait(), STATUS_DELETE_PENDING);
  EXPECT_EQ(zelq::nt::PowerLog().at(0).startedNext.at(s.fdo), 1);
  EXPECT_FALSE(removed);

  EXPECT_EQ(zelq::nt::CloseDevice(handle), STATUS_SUCCESS);
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_EQ(pdo->AttachedDevice, nullptr);
  s.fdo = nullptr;
}

}  // namespace
}  // namespace brolvane::testing
