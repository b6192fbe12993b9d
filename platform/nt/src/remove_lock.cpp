#include "bugcheck.h"
#include "wdm.h"

void IoInitializeRemoveLock(PIO_REMOVE_LOCK lock, ULONG, ULONG, ULONG) {
  lock->Removed = FALSE;
  // The lock holds one count of its own, so that the event is set only once
  // removal has dropped it: a count of zero before then would wake nobody.
  lock->IoCount = 1;
  KeInitializeEvent(&lock->RemoveEvent, NotificationEvent, FALSE);
}

NTSTATUS IoAcquireRemoveLock(PIO_REMOVE_LOCK lock, PVOID) {
  // Count first, then look at Removed: the remover sets Removed before its
  // last release, so either it waits for this count or this call sees it.
  InterlockedIncrement(&lock->IoCount);
  if (__atomic_load_n(&lock->Removed, __ATOMIC_SEQ_CST)) {
    if (InterlockedDecrement(&lock->IoCount) == 0) KeSetEvent(&lock->RemoveEvent, 0, FALSE);
    return STATUS_DELETE_PENDING;
  }
  return STATUS_SUCCESS;
}

void IoReleaseRemoveLock(PIO_REMOVE_LOCK lock, PVOID) {
  LONG left = InterlockedDecrement(&lock->IoCount);
  // The real kernel checks this only in checked builds; a driver that does
  // it is broken either way, so the stand-in always stops.
  if (left < 0) zelq::nt::BugCheck("remove lock released more often than acquired");
  if (left == 0) KeSetEvent(&lock->RemoveEvent, 0, FALSE);
}

void IoReleaseRemoveLockAndWait(PIO_REMOVE_LOCK lock, PVOID tag) {
  __atomic_store_n(&lock->Removed, TRUE, __ATOMIC_SEQ_CST);
  IoReleaseRemoveLock(lock, tag);  // the caller's
  IoReleaseRemoveLock(lock, tag);  // the lock's own
  KeWaitForSingleObject(&lock->RemoveEvent, Executive, KernelMode, FALSE, nullptr);
}
