/*
 * Registers one client with the bus for the whole driver and fans each period out to the running
 * streams. Streams join and leave through MaybeStartAudio and MaybeStopAudio; the first starts the
 * audio and the last stops it. Two locks divide the work: control_ puts the slow bus calls in
 * sequence, and the spin lock guards the stream array against the period callback.
 * NoisyStartCludge keeps the client primed for a while after the last stream is destroyed, using
 * DelayedFunction, a timer with its own thread, to end that hold.
 */
#include "Interrupter.h"

#include "RecordDispatch.h"
#include "wavecycstrm.h"

namespace ostrelin {

namespace {

// Acquire and release of the driver-wide objects happen one at a time.
struct DriverObjects {
  DriverObjects() { KeInitializeMutex(&lock, 0); }
  KMUTEX lock;
  Interrupter* interrupter = nullptr;
  NoisyStartCludge* keeper = nullptr;
};

DriverObjects& Objects() {
  static DriverObjects objects;
  return objects;
}

// Holds a kernel mutex for a scope. The same thread may take it again, which MaybeStartAudio
// relies on when it calls Prime, and the keeper's Acquire when its constructor acquires the
// Interrupter.
class Held {
 public:
  explicit Held(PKMUTEX m) : m_(m) { KeWaitForSingleObject(m_, Executive, KernelMode, FALSE, nullptr); }
  ~Held() { KeReleaseMutex(m_, FALSE); }

 private:
  PKMUTEX m_;
};

}  // namespace

Interrupter::Interrupter() {
  KeInitializeSpinLock(&lock_);
  KeInitializeMutex(&control_, 0);
}

Interrupter::~Interrupter() {
  Disconnect();
  if (streams_) ExFreePoolWithTag(streams_, kTag);
}

Interrupter* Interrupter::Acquire() {
  DriverObjects& o = Objects();
  Held held(&o.lock);
  if (!o.interrupter) {
    o.interrupter = new Interrupter;
    if (!o.interrupter) return nullptr;
    // The result is not needed: an Interrupter left unregistered is still handed out, and a later
    // Connect from the adapter tries again.
    o.interrupter->Connect();
  }
  InterlockedIncrement(&o.interrupter->references_);
  return o.interrupter;
}

void Interrupter::Release() {
  DriverObjects& o = Objects();
  Held held(&o.lock);
  if (InterlockedDecrement(&references_) != 0) return;
  if (o.interrupter == this) o.interrupter = nullptr;
  delete this;
}

ULONG Interrupter::NotifyCallback(void*, uint32_t, uint32_t, uint32_t) { return 0; }

// The areas arrive as integers holding addresses. The streams are serviced under the spin lock, so
// the array cannot change meanwhile, and once MaybeStopAudio has removed a stream and let go of
// the lock, no period touches it.
ULONG Interrupter::PeriodCallback(void* context, const uint8_t*, uint64_t, uint64_t inputs, uint64_t outputs) {
  auto* self = static_cast<Interrupter*>(context);
  auto* in = reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(inputs));
  auto* out = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(outputs));
  KIRQL old;
  KeAcquireSpinLock(&self->lock_, &old);
  for (ULONG i = 0; i < self->count_; ++i) self->streams_[i]->ServicePeriod(in, out);
  KeReleaseSpinLock(&self->lock_, old);
  return 0;
}

bool Interrupter::Check() {
  bool ok = status_.code == 0;
  if (!ok) SetRegistered(false);
  // Each step is judged by its own answer, not by an error left earlier.
  status_.code = 0;
  return ok;
}

void Interrupter::ClearStream(CZelqWaveCyclicStream* stream) {
  KIRQL old;
  KeAcquireSpinLock(&lock_, &old);
  stream->Clear();
  KeReleaseSpinLock(&lock_, old);
}

void Interrupter::ClearStreams() {
  KIRQL old;
  KeAcquireSpinLock(&lock_, &old);
  for (ULONG i = 0; i < count_; ++i) streams_[i]->Clear();
  KeReleaseSpinLock(&lock_, old);
}

void Interrupter::EnableOutputsAndStart() {
  ULONG outputs = busclient::GetOutputCount(&status_);
  Check();
  for (ULONG c = 0; c < outputs; ++c) {
    busclient::EnableOutputChannel(&status_, clientId_, c);
    Check();
  }
  // The answer to the start stays in status_ for the caller; Connect judges it with its next
  // Check.
  busclient::StartAudio(&status_, clientId_);
}

// The flag is raised first and each failing step lowers it through Check, so the result is TRUE
// only if none failed. The client is a new one after a disconnect, so priming and a running start
// are applied again from primeCount_, started_ and the stream array, which Disconnect leaves as
// they are.
BOOLEAN Interrupter::Connect() {
  Held held(&control_);
  if (Registered()) return TRUE;
  SetRegistered(true);
  status_.code = 0;
  CallbackDescriptor notify{CallbackAddress(&NotifyCallback), reinterpret_cast<uintptr_t>(this), 0};
  clientId_ = busclient::RegisterKernelClient(&status_, 0, &notify);
  // Offline, the registration answers 0 without an error: not registered.
  if (clientId_ == 0) SetRegistered(false);
  Check();
  CallbackDescriptor period{CallbackAddress(&PeriodCallback), reinterpret_cast<uintptr_t>(this), 0};
  busclient::SetPeriodCallback(&status_, clientId_, &period);
  Check();
  if (__atomic_load_n(&primeCount_, __ATOMIC_SEQ_CST) > 0) {
    busclient::PrimeClient(&status_, clientId_);
    Check();
  }
  bool any;
  {
    KIRQL old;
    KeAcquireSpinLock(&lock_, &old);
    any = count_ > 0;
    KeReleaseSpinLock(&lock_, old);
  }
  if (started_ && any) {
    EnableOutputsAndStart();
    Check();
    ClearStreams();
  }
  return Registered();
}

void Interrupter::Disconnect() {
  Held held(&control_);
  // A failed step lowers the flag but keeps the client id, so there is nothing to undo only when
  // both are clear.
  if (!Registered() && clientId_ == 0) return;
  SetRegistered(false);
  if (clientId_ == 0) return;
  busclient::DisableOutputChannels(&status_, clientId_);
  busclient::UnregisterClient(&status_, clientId_);
  status_.code = 0;
  clientId_ = 0;
  ClearStreams();
}

void Interrupter::Prime() {
  Held held(&control_);
  if (InterlockedIncrement(&primeCount_) == 1) {
    DbgPrint("Interrupter::Prime\n");
    busclient::PrimeClient(&status_, clientId_);
  }
}

void Interrupter::Deprime() {
  Held held(&control_);
  if (InterlockedDecrement(&primeCount_) == 0) {
    DbgPrint("Interrupter::Deprime\n");
    busclient::DeprimeClient(&status_, clientId_);
  }
}

// Adds a stream once: a repeated call, or one that finds no room because the allocation failed,
// leaves before Prime, so primes stay matched with the Deprime in MaybeStopAudio. The stream is in
// the array before the audio starts, so it takes part from the first period.
void Interrupter::MaybeStartAudio(CZelqWaveCyclicStream* stream) {
  Held held(&control_);
  // The array grows here, at passive level; only this path adds to it.
  if (count_ == capacity_) {
    // The capacity goes 8, 16, 32. Allocation and freeing stay outside the spin lock, under which
    // only the pointers are copied and the arrays swapped, so the callback sees either the old
    // array or the new one, whole.
    ULONG capacity = capacity_ ? 2 * capacity_ : 8;
    auto* grown = static_cast<CZelqWaveCyclicStream**>(
        ExAllocatePoolWithTag(NonPagedPool, capacity * sizeof(CZelqWaveCyclicStream*), kTag));
    if (grown) {
      CZelqWaveCyclicStream** old;
      KIRQL irql;
      KeAcquireSpinLock(&lock_, &irql);
      for (ULONG i = 0; i < count_; ++i) grown[i] = streams_[i];
      old = streams_;
      streams_ = grown;
      capacity_ = capacity;
      KeReleaseSpinLock(&lock_, irql);
      if (old) ExFreePoolWithTag(old, kTag);
    }
  }
  bool added = false, any = false;
  {
    KIRQL old;
    KeAcquireSpinLock(&lock_, &old);
    bool present = false;
    for (ULONG i = 0; i < count_; ++i) present = present || streams_[i] == stream;
    if (!present && count_ < capacity_) {
      streams_[count_++] = stream;
      added = true;
    }
    any = count_ > 0;
    KeReleaseSpinLock(&lock_, old);
  }
  if (!added) return;
  Prime();
  if (!started_ && any) {
    DbgPrint("Interrupter::MaybeStartAudio\n");
    if (Globals().busLink) Globals().busLink->SetTransferIdle(Globals().busLinkContext, FALSE);
    EnableOutputsAndStart();
    started_ = true;
  }
}

// Undoes MaybeStartAudio in reverse: the stream leaves the array, the audio stops if it was the
// last, and its prime is given back at the end. A stream that is not in the array changes nothing.
void Interrupter::MaybeStopAudio(CZelqWaveCyclicStream* stream) {
  Held held(&control_);
  bool removed = false, empty = false;
  {
    KIRQL old;
    KeAcquireSpinLock(&lock_, &old);
    for (ULONG i = 0; i < count_; ++i) {
      if (streams_[i] != stream) continue;
      for (ULONG j = i + 1; j < count_; ++j) streams_[j - 1] = streams_[j];
      --count_;
      removed = true;
      break;
    }
    empty = count_ == 0;
    KeReleaseSpinLock(&lock_, old);
  }
  if (!removed) return;
  if (started_ && empty) {
    DbgPrint("Interrupter::MaybeStopAudio\n");
    busclient::StopAudio(&status_, clientId_);
    busclient::DisableOutputChannels(&status_, clientId_);
    if (Globals().busLink) Globals().busLink->SetTransferIdle(Globals().busLinkContext, TRUE);
    started_ = false;
  }
  Deprime();
}

}  // namespace ostrelin

namespace ostrelin {

// DelayedFunction

void DelayedFunction::Lock() { KeWaitForSingleObject(&lock_, Executive, KernelMode, FALSE, nullptr); }
void DelayedFunction::Unlock() { KeReleaseMutex(&lock_, FALSE); }

void DelayedFunction::Construct(Action* action) {
  stop_ = 0;
  armed_ = 0;
  action_ = action;
  thread_ = nullptr;
  KeInitializeMutex(&lock_, 0);
  KeInitializeTimer(&timer_);
  due_ = kIdleDue;
  LARGE_INTEGER due;
  due.QuadPart = due_;
  KeSetTimer(&timer_, due, nullptr);
  HANDLE handle;
  if (!NT_SUCCESS(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, Loop, this))) {
    DbgPrint("Failed to create thread\n");
    return;
  }
  if (!NT_SUCCESS(ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &thread_, nullptr)))
    thread_ = nullptr;
  ZwClose(handle);
}

// The timer is a notification timer and stays signaled until set again, so Disarm after each
// expiry is what makes the next wait block. An expiry of the idle time finds armed_ at 0 and only
// sets the timer anew. The action runs with the lock held, so a Disarm on another thread returns
// only once a running action is done.
void DelayedFunction::Loop(PVOID context) {
  auto* self = static_cast<DelayedFunction*>(context);
  DbgPrint("Thread Queued\n");
  for (;;) {
    KeWaitForSingleObject(&self->timer_, Executive, KernelMode, FALSE, nullptr);
    if (__atomic_load_n(&self->stop_, __ATOMIC_ACQUIRE)) PsTerminateSystemThread(STATUS_SUCCESS);
    self->Lock();
    // An Arm between the expiry and this point set the timer again: its
    // delay has not run yet.
    if (KeReadStateTimer(&self->timer_)) {
      if (self->armed_) self->action_->Run();
      self->Disarm();
    }
    self->Unlock();
  }
}

void DelayedFunction::Arm(ULONG milliseconds) {
  Lock();
  armed_ = 1;
  // A negative due time is relative, in units of 100 ns: 500 ms becomes -5,000,000. Setting the
  // timer again replaces the earlier due time, so each Arm restarts the delay.
  due_ = static_cast<LONGLONG>(milliseconds) * -10'000;
  LARGE_INTEGER due;
  due.QuadPart = due_;
  KeSetTimer(&timer_, due, nullptr);
  Unlock();
}

void DelayedFunction::Disarm() {
  Lock();
  due_ = kIdleDue;
  armed_ = 0;
  LARGE_INTEGER due;
  due.QuadPart = due_;
  KeSetTimer(&timer_, due, nullptr);
  Unlock();
}

void DelayedFunction::Destroy() {
  DbgPrint("~DelayedFunction\n");
  if (thread_) {
    // The flag is stored before the timer is made due, so that the thread woken by it finds the
    // flag. The wait is needed because the loop uses this object until it ends.
    __atomic_store_n(&stop_, 1, __ATOMIC_RELEASE);
    LARGE_INTEGER now;
    now.QuadPart = 0;  // absolute: already due
    KeSetTimer(&timer_, now, nullptr);
    KeWaitForSingleObject(thread_, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(thread_);
    thread_ = nullptr;
  }
  KeCancelTimer(&timer_);
  DbgPrint("~DelayedFunction\n");
}

// NoisyStartCludge

NoisyStartCludge::NoisyStartCludge() {
  interrupter_ = Interrupter::Acquire();
  // This first reference belongs to the caller of Acquire, which adds one only for a keeper that
  // already exists.
  references_ = 1;
  fUseTimerCount = 0;
  held_ = 0;
  delayed_.Construct(this);
  DbgPrint("NoisyStartCludge()\n");
  Hold();
  delayed_.Arm(kDeprimeDelayMs);
}

NoisyStartCludge::~NoisyStartCludge() {
  DbgPrint("~NoisyStartCludge()\n");
  // The thread must have ended before the Interrupter is released, since the hold it serves works
  // through that pointer.
  delayed_.Disarm();
  delayed_.Destroy();
  if (interrupter_) interrupter_->Release();
}

NoisyStartCludge* NoisyStartCludge::Acquire() {
  DriverObjects& o = Objects();
  Held held(&o.lock);
  if (o.keeper) {
    InterlockedIncrement(&o.keeper->references_);
    return o.keeper;
  }
  o.keeper = new NoisyStartCludge;
  return o.keeper;
}

void NoisyStartCludge::Release() {
  DriverObjects& o = Objects();
  {
    Held held(&o.lock);
    if (InterlockedDecrement(&references_) != 0) return;
    if (o.keeper == this) o.keeper = nullptr;
  }
  // Deleted outside the driver-wide lock, because the destructor waits for the timer's thread.
  delete this;
}

// The exchange lets the keeper add at most one to the prime count, however often Hold is called,
// and ReleaseHold takes back only what was added.
void NoisyStartCludge::Hold() {
  if (InterlockedExchange(&held_, 1) == 0 && interrupter_) interrupter_->Prime();
}

void NoisyStartCludge::ReleaseHold() {
  if (InterlockedExchange(&held_, 0) == 1 && interrupter_) interrupter_->Deprime();
}

// The first stream stops the countdown but leaves the hold as it is, so a client still primed
// stays so while streams exist.
void NoisyStartCludge::StreamCreated() {
  LONG n = InterlockedIncrement(&fUseTimerCount);
  if (n == 1) delayed_.Disarm();
  DbgPrint("stopT fUseTimerCount %x\n", static_cast<unsigned>(n));
}

// With two streams the count goes 2, 1, 0, and only the step to 0 takes the hold and starts the
// delay. Hold comes before Arm so that there is something to give up when the delay ends.
void NoisyStartCludge::StreamDestroyed() {
  LONG n = InterlockedDecrement(&fUseTimerCount);
  if (n == 0) {
    DbgPrint("FW Wave: Timer priming\n");
    Hold();
    delayed_.Arm(kDeprimeDelayMs);
  }
  DbgPrint("startT fUseTimerCount %x\n", static_cast<unsigned>(n));
}

// Gives up the hold at once instead of after the delay. Disarm comes first so that no countdown is
// left pending.
void NoisyStartCludge::PowerDown() {
  delayed_.Disarm();
  ReleaseHold();
}

}  // namespace ostrelin
