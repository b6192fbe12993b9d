/*
 * Counts the users of something that is to be removed. The count starts at one, each acquire adds
 * one, and a drop to zero or below sets the event.
 */
#include "Brolvane.h"

namespace brolvane {

RemoveLock* CreateRemoveLock() {
  auto* lock = static_cast<RemoveLock*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(RemoveLock), kPoolTag));
  if (!lock) return nullptr;
  RtlZeroMemory(lock, sizeof *lock);
  lock->count = 1;
  KeInitializeEvent(&lock->event, NotificationEvent, FALSE);
  return lock;
}

void FreeRemoveLock(RemoveLock* lock) { ExFreePoolWithTag(lock, kPoolTag); }

bool AcquireRemoveLock(RemoveLock* lock) {
  if (!lock) return false;
  InterlockedIncrement(&lock->count);
  // Counted before the flag is read; the other order would let removal begin in between, unseen.
  if (__atomic_load_n(&lock->removing, __ATOMIC_SEQ_CST)) {
    if (InterlockedDecrement(&lock->count) <= 0) KeSetEvent(&lock->event, 0, FALSE);
    return false;
  }
  return true;
}

void ReleaseRemoveLock(RemoveLock* lock) {
  if (InterlockedDecrement(&lock->count) <= 0) KeSetEvent(&lock->event, 0, FALSE);
}

}  // namespace brolvane
