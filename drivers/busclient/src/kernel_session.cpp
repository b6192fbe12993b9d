#include "busclient/kernel_session.h"

#include <cstring>

#include "RecordDispatch.h"

namespace busclient {

namespace {

template <class T>
void Put(UCHAR* block, size_t offset, T value) {
  std::memcpy(block + offset, &value, sizeof value);
}

template <class T>
T Get(const UCHAR* block, size_t offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

uint64_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

void* KernelModeApiSession::operator new(size_t bytes) noexcept {
  return ExAllocatePoolWithTag(NonPagedPool, bytes, kBusClientPoolTag);
}

void KernelModeApiSession::operator delete(void* p) {
  if (p) ExFreePoolWithTag(p, kBusClientPoolTag);
}

KernelModeApiSession::KernelModeApiSession() {
  KeInitializeSpinLock(&callbacksLock_);
  block_ = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, kSessionBlockSize, kBusClientPoolTag));
  if (!block_) return;
  RtlZeroMemory(block_, kSessionBlockSize);
  Put(block_, kSessionSelfOffset, Address(block_));
  Put(block_, kSessionOwnerOffset, Address(this));
  Put(block_, kKernelRoutineOffset, Address(reinterpret_cast<const void*>(&SessionKernelRoutine)));
  KernelBusEntry entry = CtlGetKernelEntry();
  if (!entry) return;
  Put(block_, kKernelEntryOffset, Address(reinterpret_cast<const void*>(entry)));
  open_ = Send(CtlStartSession, 0, kKernelSessionMark) != 0;
}

KernelModeApiSession::~KernelModeApiSession() {
  End();
  if (block_) ExFreePoolWithTag(block_, kBusClientPoolTag);
}

void KernelModeApiSession::End() {
  if (!open_) return;
  open_ = false;
  Send(CtlEndSession, 0, 0);
}

ULONG KernelModeApiSession::Send(ULONG request, ULONG64 value, ULONG64 argument) {
  if (!block_) return 0;
  auto entry = reinterpret_cast<KernelBusEntry>(static_cast<uintptr_t>(Get<uint64_t>(block_, kKernelEntryOffset)));
  return entry ? entry(block_, request, value, argument, 0) : 0;
}

ULONG64 KernelModeApiSession::QuerySession() {
  if (!open_) return 0;
  UCHAR answer[kQuerySessionSize] = {};
  Send(CtlQuerySession, 0, Address(answer));
  return Get<uint64_t>(answer, kRecordCookieOffset);
}

void KernelModeApiSession::Remember(const CallbackDescriptor& callback) {
  if (callback.function == 0) return;
  KIRQL old;
  KeAcquireSpinLock(&callbacksLock_, &old);
  bool known = false;
  for (size_t i = 0; i < callbackCount_ && !known; ++i)
    known = callbacks_[i].function == callback.function && callbacks_[i].context == callback.context;
  if (!known) {
    if (callbackCount_ < kMostCallbacks) {
      callbacks_[callbackCount_++] = callback;
    } else {
      callbacks_[oldestCallback_] = callback;
      oldestCallback_ = (oldestCallback_ + 1) % kMostCallbacks;
    }
  }
  KeReleaseSpinLock(&callbacksLock_, old);
}

bool KernelModeApiSession::Registered(ULONG64 function, ULONG64 context) {
  KIRQL old;
  KeAcquireSpinLock(&callbacksLock_, &old);
  bool known = false;
  for (size_t i = 0; i < callbackCount_ && !known; ++i)
    known = callbacks_[i].function == function && callbacks_[i].context == context;
  KeReleaseSpinLock(&callbacksLock_, old);
  return known;
}

ULONG KernelModeApiSession::SessionKernelRoutine(void* block, ULONG type, const UCHAR* payload) {
  auto* owner = reinterpret_cast<KernelModeApiSession*>(
      static_cast<uintptr_t>(Get<uint64_t>(static_cast<const UCHAR*>(block), kSessionOwnerOffset)));
  return owner->Dispatch(type, payload);
}

ULONG Audio_KernelModeApiSession::Dispatch(ULONG type, const UCHAR* payload) {
  uint32_t answer = 1;
  if (!payload || !Registered(Get<uint64_t>(payload, 0), Get<uint64_t>(payload, 8))) return answer;
  DispatchRecord(type, payload, &answer);
  return answer;
}

}  // namespace busclient
