// Interrupt levels, dispatcher objects (events), fast mutexes, spin locks
// and interlocked operations.
//
// The level is kept per thread; calls that may block stop the machine when
// made at DISPATCH_LEVEL or above, as they would the kernel. All dispatcher
// objects share one lock, as the kernel's do.
#pragma once
#include "nt/status.h"

// The level is bookkeeping of the thread's own, read and written inline:
// drivers raise and lower around every record they take, and a call each
// way would cost a period path as much as its work.
namespace zelq::nt::irql {
struct ThreadLevel {
  KIRQL current;
  bool anyDeferred;  // deferred calls wait for the thread to leave DISPATCH_LEVEL
};
extern constinit thread_local ThreadLevel level;
[[noreturn, gnu::cold]] void Fault(const char* what);
void RunDeferredCalls();
}  // namespace zelq::nt::irql

inline KIRQL KeGetCurrentIrql() { return zelq::nt::irql::level.current; }
// Raises to newIrql (not below the current level) and answers the old one.
inline void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql) {
  zelq::nt::irql::ThreadLevel& level = zelq::nt::irql::level;
  const KIRQL now = level.current;
  if (newIrql < now) [[unlikely]]
    zelq::nt::irql::Fault("raising to a lower level");
  *oldIrql = now;
  level.current = newIrql;
}
// Leaving DISPATCH_LEVEL runs the deferred calls queued meanwhile.
inline void KeLowerIrql(KIRQL newIrql) {
  zelq::nt::irql::ThreadLevel& level = zelq::nt::irql::level;
  const KIRQL now = level.current;
  if (newIrql > now) [[unlikely]]
    zelq::nt::irql::Fault("lowering to a higher level");
  if (level.anyDeferred && now >= DISPATCH_LEVEL && newIrql < DISPATCH_LEVEL) [[unlikely]]
    zelq::nt::irql::RunDeferredCalls();
  level.current = newIrql;
}

typedef struct _DISPATCHER_HEADER {
  UCHAR Type;  // an EVENT_TYPE for events
  UCHAR Reserved[3];
  LONG SignalState;
} DISPATCHER_HEADER;

typedef enum _EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 } EVENT_TYPE;
// Header types of the other dispatcher objects.
inline constexpr UCHAR kMutexObjectType = 2;
inline constexpr UCHAR kThreadObjectType = 6;
inline constexpr UCHAR kNotificationTimerType = 8;
inline constexpr UCHAR kSynchronizationTimerType = 9;

typedef struct _KEVENT {
  DISPATCHER_HEADER Header;
} KEVENT, *PKEVENT, *PRKEVENT;

// A notification event stays signalled until cleared and releases every
// waiter; a synchronization event releases one waiter and resets itself.
void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state);
// Signals; answers the previous state.
LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
void KeClearEvent(PRKEVENT event);
LONG KeResetEvent(PRKEVENT event);
LONG KeReadStateEvent(PRKEVENT event);

typedef enum _KWAIT_REASON { Executive = 0, UserRequest = 6 } KWAIT_REASON;

// Waits for a dispatcher object (event, mutex, timer, thread). timeout: null
// waits for ever, 0 polls, a negative value is relative in 100 ns units on
// the real clock. STATUS_SUCCESS or STATUS_TIMEOUT. Only a poll is allowed
// at DISPATCH_LEVEL.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                               PLARGE_INTEGER timeout);

// A kernel mutex: the owning thread may take it again; each wait that got it
// needs its own release.
typedef struct _KMUTEX {
  DISPATCHER_HEADER Header;  // SignalState 1 free, <= 0 owned
  PVOID OwnerThread;
} KMUTEX, *PKMUTEX, *PRKMUTEX;

void KeInitializeMutex(PRKMUTEX mutex, ULONG level);
// Answers the state before. Releasing a mutex the thread does not own stops
// the machine.
LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN wait);
LONG KeReadStateMutex(PRKMUTEX mutex);

// Kernel timers run on the kernel clock: real time, or the clock a test
// moves (zelq/nt_host.h). A notification timer stays signalled until set
// again; a synchronization timer releases one waiter.
typedef struct _KDPC KDPC, *PKDPC;
typedef struct _KTIMER {
  DISPATCHER_HEADER Header;
  LONGLONG DueTime;  // kernel clock, 100 ns units
  BOOLEAN Inserted;
} KTIMER, *PKTIMER;

typedef enum _TIMER_TYPE { NotificationTimer = 0, SynchronizationTimer = 1 } TIMER_TYPE;

void KeInitializeTimer(PKTIMER timer);
void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type);
// Clears the timer's signal and sets it due: a negative time is relative in
// 100 ns units, a positive one absolute on the kernel clock. No deferred
// procedure calls are supported (dpc must be null). Answers whether the
// timer was set before.
BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);
// Answers whether the timer was set.
BOOLEAN KeCancelTimer(PKTIMER timer);
BOOLEAN KeReadStateTimer(PKTIMER timer);
// The kernel clock in 100 ns units since it started.
ULONGLONG KeQueryInterruptTime();

// A non-recursive mutex that raises to APC_LEVEL while held.
typedef struct _FAST_MUTEX {
  LONG Count;  // 1 free, 0 owned
  PVOID Owner;
  ULONG Contention;
  KEVENT Event;
  ULONG OldIrql;
} FAST_MUTEX, *PFAST_MUTEX;

void ExInitializeFastMutex(PFAST_MUTEX mutex);
void ExAcquireFastMutex(PFAST_MUTEX mutex);
BOOLEAN ExTryToAcquireFastMutex(PFAST_MUTEX mutex);
void ExReleaseFastMutex(PFAST_MUTEX mutex);

// A spin lock raises to DISPATCH_LEVEL while held.
typedef ULONG_PTR KSPIN_LOCK;
typedef KSPIN_LOCK* PKSPIN_LOCK;

void KeInitializeSpinLock(PKSPIN_LOCK lock);
void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql);
void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql);
// For callers already at DISPATCH_LEVEL.
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock);
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock);

inline LONG InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
// Answers the value before; stores exchange only when it was comparand.
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONG InterlockedOr(LONG volatile* target, LONG value) {
  return __atomic_fetch_or(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedAnd(LONG volatile* target, LONG value) {
  return __atomic_fetch_and(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
