#include "bugcheck.h"
#include "wdm.h"

void IoInitializeRemoveLock(PIO_REMOVE_LOCK lock, ULONG, ULONG, ULONG) {
  lock->Removed = FALSE;
  lock->IoCount = 1;
  KeInitializeEvent(&lock->RemoveEvent, NotificationEvent, FALSE);
}

NTSTATUS IoAcquireRemoveLock(PIO_REMOVE_LOCK lock, PVOID) {
  InterlockedIncrement(&lock->IoCount);
  if (__atomic_load_n(&lock->Removed, __ATOMIC_SEQ_CST)) {
    if (InterlockedDecrement(&lock->IoCount) == 0) KeSetEvent(&lock->RemoveEvent, 0, FALSE);
    return STATUS_DELETE_PENDING;
  }
  return STATUS_SUCCESS;
}

void IoReleaseRemoveLock(PIO_REMOVE_LOCK lock, PVOID) {
  LONG left = InterlockedDecrement(&lock->IoCount);
  if (left < 0) zelq::nt::BugCheck("remove lock released more often than acquired");
  if (left == 0) KeSetEvent(&lock->RemoveEvent, 0, FALSE);
}

void IoReleaseRemoveLockAndWait(PIO_REMOVE_LOCK lock, PVOID tag) {
  __atomic_store_n(&lock->Removed, TRUE, __ATOMIC_SEQ_CST);
  IoReleaseRemoveLock(lock, tag);  // the caller's
  IoReleaseRemoveLock(lock, tag);  // the lock's own
  KeWaitForSingleObject(&lock->RemoveEvent, Executive, KernelMode, FALSE, nullptr);
}
