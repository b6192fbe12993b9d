#include <new>
#include <thread>

#include "bugcheck.h"
#include "dispatcher.h"
#include "kernel_handles.h"
#include "nt/pool.h"
#include "nt/thread.h"
#include "zelq/nt_host.h"

namespace zelq::nt {

namespace {

constexpr ULONG kThreadTag = ZelqPoolTag("Thre");

struct ThreadObject {
  KTHREAD kthread;  // first: the object's address is the thread's
  std::thread thread;
  SystemThreadRecord record;
  PKSTART_ROUTINE routine;
  PVOID context;
};

struct Terminated {};

void Run(ThreadObject* t) {
  CurrentSystemThread() = &t->record;
  try {
    t->routine(t->context);
  } catch (Terminated&) {
  }
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) BugCheck("system thread ended above PASSIVE_LEVEL");
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  t->record.ended = true;
  d.threads.erase(&t->record);
  // A thread object is a notification object that becomes signalled when the
  // thread ends, and stays so: that is how a driver waits for its own thread
  // at unload.
  t->kthread.Header.SignalState = 1;
  d.changed.notify_all();
}

void Destroy(void* object) {
  auto* t = static_cast<ThreadObject*>(object);
  // The last reference may be the thread's own (a thread that dereferences
  // itself before it returns): a thread cannot join itself.
  if (t->thread.get_id() == std::this_thread::get_id())
    t->thread.detach();
  else if (t->thread.joinable())
    t->thread.join();
  t->~ThreadObject();
  ExFreePoolWithTag(t, kThreadTag);
}

}  // namespace

size_t LiveSystemThreads() {
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  return d.threads.size();
}

void WaitForSystemThreadsIdle() {
  Dispatcher& d = TheDispatcher();
  std::unique_lock<std::mutex> g(d.lock);
  d.changed.wait(g, [&] {
    for (SystemThreadRecord* r : d.threads)
      if (!r->ready || (*r->ready)()) return false;
    return true;
  });
}

}  // namespace zelq::nt

NTSTATUS PsCreateSystemThread(PHANDLE handle, ULONG, POBJECT_ATTRIBUTES, HANDLE, PCLIENT_ID, PKSTART_ROUTINE routine,
                              PVOID context) {
  using namespace zelq::nt;
  *handle = nullptr;
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) BugCheck("creating a thread above PASSIVE_LEVEL");
  void* memory = ExAllocatePoolWithTag(NonPagedPool, sizeof(ThreadObject), kThreadTag);
  if (!memory) return STATUS_INSUFFICIENT_RESOURCES;
  auto* t = new (memory) ThreadObject{};
  KeInitializeEvent(reinterpret_cast<PRKEVENT>(&t->kthread), NotificationEvent, FALSE);
  t->kthread.Header.Type = kThreadObjectType;
  t->routine = routine;
  t->context = context;
  TrackObject(t, Destroy);
  {
    Dispatcher& d = TheDispatcher();
    std::lock_guard<std::mutex> g(d.lock);
    d.threads.insert(&t->record);
  }
  // The object outlives its thread: the last reference joins it.
  t->thread = std::thread([t] { Run(t); });
  *handle = AddHandle({HandleKind::Thread, t, {}});
  return STATUS_SUCCESS;
}

NTSTATUS PsTerminateSystemThread(NTSTATUS) {
  if (!zelq::nt::CurrentSystemThread()) zelq::nt::BugCheck("ending a thread that is not a system thread");
  // The call never returns; unwinding to the thread's start runs the same
  // ending as a plain return, which is what the kernel does too.
  throw zelq::nt::Terminated{};
}
