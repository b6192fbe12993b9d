#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bugcheck.h"
#include "dispatcher.h"

namespace zelq::nt {

Dispatcher& TheDispatcher() {
  static Dispatcher* d = new Dispatcher;
  return *d;
}

SystemThreadRecord*& CurrentSystemThread() {
  static thread_local SystemThreadRecord* record = nullptr;
  return record;
}

}  // namespace zelq::nt

namespace {

using zelq::nt::Dispatcher;
using zelq::nt::TheDispatcher;

void* CurrentThreadMark() {
  static thread_local char mark;
  return &mark;
}

// Whether a wait on the object would complete now; under the dispatcher lock.
bool Available(DISPATCHER_HEADER* header) {
  // Kernel mutexes are recursive: the owner's wait always succeeds and only
  // counts, so a driver may take its mutex again from a routine it calls.
  if (header->Type == kMutexObjectType)
    return header->SignalState > 0 || reinterpret_cast<PKMUTEX>(header)->OwnerThread == CurrentThreadMark();
  return header->SignalState > 0;
}

// Takes a signal of the object if it has one; under the dispatcher lock.
bool Acquire(DISPATCHER_HEADER* header) {
  if (!Available(header)) return false;
  switch (header->Type) {
    // A synchronization event or timer lets exactly one waiter through and
    // resets itself; notification ones stay signalled for every waiter.
    case SynchronizationEvent:
    case kSynchronizationTimerType:
      header->SignalState = 0;
      break;
    case kMutexObjectType:
      --header->SignalState;
      reinterpret_cast<PKMUTEX>(header)->OwnerThread = CurrentThreadMark();
      break;
    default:
      break;
  }
  return true;
}

// A system thread's wait is seen by the idle check while it lasts.
class TrackedWait {
 public:
  TrackedWait(Dispatcher& d, const std::function<bool()>* ready) : d_(d), record_(zelq::nt::CurrentSystemThread()) {
    if (!record_) return;
    record_->ready = ready;
    d_.changed.notify_all();
  }
  ~TrackedWait() {
    if (record_) record_->ready = nullptr;
  }

 private:
  Dispatcher& d_;
  zelq::nt::SystemThreadRecord* record_;
};

}  // namespace

namespace zelq::nt::irql {
// anyDeferred tells whether deferred holds any. A plain flag: every
// lowering reads it, and the vector costs a first-use check on each touch.
constinit thread_local ThreadLevel level = {PASSIVE_LEVEL, false};

void Fault(const char* what) { BugCheck(what); }
}  // namespace zelq::nt::irql

namespace {
using zelq::nt::irql::level;

struct Deferred {
  void (*routine)(void*);
  void* context;
};
thread_local std::vector<Deferred> deferred;
}  // namespace

// Deferred calls run at DISPATCH_LEVEL as the thread leaves it.
void zelq::nt::irql::RunDeferredCalls() {
  level.current = DISPATCH_LEVEL;
  while (!deferred.empty()) {
    std::vector<Deferred> now;
    now.swap(deferred);
    for (const Deferred& d : now) d.routine(d.context);
  }
  level.anyDeferred = false;
}

namespace zelq::nt {
void QueueDeferredCall(void (*routine)(void*), void* context) {
  if (level.current < DISPATCH_LEVEL) BugCheck("queueing a deferred call below DISPATCH_LEVEL");
  deferred.push_back({routine, context});
  level.anyDeferred = true;
}
}  // namespace zelq::nt

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state) {
  event->Header.Type = static_cast<UCHAR>(type);
  event->Header.Reserved[0] = event->Header.Reserved[1] = event->Header.Reserved[2] = 0;
  event->Header.SignalState = state ? 1 : 0;
}

// The answer is the state before, which drivers use to tell whether they
// were the ones to signal it.
LONG KeSetEvent(PRKEVENT event, KPRIORITY, BOOLEAN) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  LONG previous = event->Header.SignalState;
  event->Header.SignalState = 1;
  d.changed.notify_all();
  return previous;
}

LONG KeResetEvent(PRKEVENT event) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  LONG previous = event->Header.SignalState;
  event->Header.SignalState = 0;
  return previous;
}

void KeClearEvent(PRKEVENT event) { KeResetEvent(event); }

LONG KeReadStateEvent(PRKEVENT event) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  return event->Header.SignalState;
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout) {
  // A zero timeout only tests the object, which the kernel allows at any
  // level; a real wait at DISPATCH_LEVEL would deadlock the processor.
  bool poll = timeout && timeout->QuadPart == 0;
  if (!poll && level.current >= DISPATCH_LEVEL) zelq::nt::BugCheck("waiting at DISPATCH_LEVEL");
  // Negative times are relative, in 100 ns units; positive ones are absolute
  // system times, which no driver here uses.
  if (timeout && timeout->QuadPart > 0) zelq::nt::BugCheck("absolute wait times are not supported");
  auto* header = static_cast<DISPATCHER_HEADER*>(object);
  Dispatcher& d = TheDispatcher();
  std::unique_lock<std::mutex> g(d.lock);
  if (Acquire(header)) return STATUS_SUCCESS;
  if (poll) return STATUS_TIMEOUT;
  const std::function<bool()> ready = [&] { return header->SignalState > 0; };
  TrackedWait tracked(d, &ready);
  if (!timeout) {
    d.changed.wait(g, [&] { return Acquire(header); });
    return STATUS_SUCCESS;
  }
  auto wait = std::chrono::nanoseconds(-timeout->QuadPart * 100);
  return d.changed.wait_for(g, wait, [&] { return Acquire(header); }) ? STATUS_SUCCESS : STATUS_TIMEOUT;
}

void KeInitializeMutex(PRKMUTEX mutex, ULONG) {
  mutex->Header.Type = kMutexObjectType;
  mutex->Header.Reserved[0] = mutex->Header.Reserved[1] = mutex->Header.Reserved[2] = 0;
  // SignalState counts down from 1 with each recursive acquire; the mutex is
  // free again when it is back at 1.
  mutex->Header.SignalState = 1;
  mutex->OwnerThread = nullptr;
}

LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  if (mutex->OwnerThread != CurrentThreadMark() || mutex->Header.SignalState > 0)
    zelq::nt::BugCheck("mutex released by a thread not owning it");
  LONG previous = mutex->Header.SignalState;
  if (++mutex->Header.SignalState == 1) {
    mutex->OwnerThread = nullptr;
    d.changed.notify_all();
  }
  return previous;
}

LONG KeReadStateMutex(PRKMUTEX mutex) {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  return mutex->Header.SignalState;
}

void ExInitializeFastMutex(PFAST_MUTEX mutex) {
  mutex->Count = 1;
  mutex->Owner = nullptr;
  mutex->Contention = 0;
  KeInitializeEvent(&mutex->Event, SynchronizationEvent, FALSE);
  mutex->OldIrql = PASSIVE_LEVEL;
}

namespace {
bool TakeFastMutex(PFAST_MUTEX mutex) {
  if (mutex->Count != 1) return false;
  mutex->Count = 0;
  mutex->Owner = CurrentThreadMark();
  return true;
}
}  // namespace

// Unlike a kernel mutex, a fast mutex is not recursive and raises to
// APC_LEVEL while held, so the owner cannot be interrupted by its own APCs.
void ExAcquireFastMutex(PFAST_MUTEX mutex) {
  if (level.current > APC_LEVEL) zelq::nt::BugCheck("fast mutex above APC_LEVEL");
  KIRQL old;
  KeRaiseIrql(APC_LEVEL, &old);
  Dispatcher& d = TheDispatcher();
  std::unique_lock<std::mutex> g(d.lock);
  if (mutex->Owner == CurrentThreadMark()) zelq::nt::BugCheck("fast mutex acquired twice by one thread");
  if (mutex->Count != 1) {
    ++mutex->Contention;
    const std::function<bool()> ready = [&] { return mutex->Count == 1; };
    TrackedWait tracked(d, &ready);
    d.changed.wait(g, [&] { return TakeFastMutex(mutex); });
  } else {
    TakeFastMutex(mutex);
  }
  mutex->OldIrql = old;
}

BOOLEAN ExTryToAcquireFastMutex(PFAST_MUTEX mutex) {
  if (level.current > APC_LEVEL) zelq::nt::BugCheck("fast mutex above APC_LEVEL");
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  if (!TakeFastMutex(mutex)) return FALSE;
  mutex->OldIrql = level.current;
  level.current = APC_LEVEL;
  return TRUE;
}

void ExReleaseFastMutex(PFAST_MUTEX mutex) {
  KIRQL old;
  {
    Dispatcher& d = TheDispatcher();
    std::lock_guard<std::mutex> g(d.lock);
    if (mutex->Owner != CurrentThreadMark()) zelq::nt::BugCheck("fast mutex released by a thread not owning it");
    old = static_cast<KIRQL>(mutex->OldIrql);
    mutex->Owner = nullptr;
    mutex->Count = 1;
    d.changed.notify_all();
  }
  KeLowerIrql(old);
}

void KeInitializeSpinLock(PKSPIN_LOCK lock) { *lock = 0; }

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock) {
  std::atomic_ref<ULONG_PTR> word(*lock);
  auto self = reinterpret_cast<ULONG_PTR>(CurrentThreadMark());
  if (word.load(std::memory_order_relaxed) == self) zelq::nt::BugCheck("spin lock acquired twice by one thread");
  for (;;) {
    ULONG_PTR expected = 0;
    if (word.compare_exchange_weak(expected, self, std::memory_order_acquire)) return;
    // A real spin lock spins on its own processor; here the holder may be a
    // thread that shares a core with us, so give it the time to let go.
    std::this_thread::yield();
  }
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock) {
  std::atomic_ref<ULONG_PTR> word(*lock);
  if (word.load(std::memory_order_relaxed) != reinterpret_cast<ULONG_PTR>(CurrentThreadMark()))
    zelq::nt::BugCheck("spin lock released by a thread not owning it");
  word.store(0, std::memory_order_release);
}

// Raising first means no deferred call runs on this thread while it holds
// the lock; those queued meanwhile run at the release, once the lock is free.
void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql) {
  KeRaiseIrql(DISPATCH_LEVEL, oldIrql);
  KeAcquireSpinLockAtDpcLevel(lock);
}

void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql) {
  KeReleaseSpinLockFromDpcLevel(lock);
  KeLowerIrql(newIrql);
}
