// Work items run in order on one worker thread of the kernel, at
// PASSIVE_LEVEL; the device stays referenced while its item waits.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "bugcheck.h"
#include "zelq/nt_pnp.h"

struct _IO_WORKITEM {
  PDEVICE_OBJECT device;
  PIO_WORKITEM_ROUTINE routine;
  PVOID context;
  bool queued;
};

namespace zelq::nt {

namespace {

constexpr ULONG kWorkItemTag = ZelqPoolTag("IoWk");

struct WorkQueue {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<PIO_WORKITEM> items;
  bool running = false;
};

WorkQueue& TheQueue() {
  static WorkQueue* q = new WorkQueue;
  return *q;
}

void Work() {
  WorkQueue& q = TheQueue();
  std::unique_lock<std::mutex> g(q.lock);
  for (;;) {
    q.changed.wait(g, [&] { return !q.items.empty(); });
    PIO_WORKITEM item = q.items.front();
    q.items.pop_front();
    q.running = true;
    // The item may be queued again (or freed) by its own routine, so it stops
    // counting as queued before the routine runs, and its fields are copied.
    item->queued = false;
    PDEVICE_OBJECT device = item->device;
    PIO_WORKITEM_ROUTINE routine = item->routine;
    PVOID context = item->context;
    g.unlock();
    routine(device, context);  // may free the item
    if (KeGetCurrentIrql() != PASSIVE_LEVEL) BugCheck("work item ended above PASSIVE_LEVEL");
    ObDereferenceObject(device);
    g.lock();
    q.running = false;
    q.changed.notify_all();
  }
}

}  // namespace

void WaitForWorkItems() {
  WorkQueue& q = TheQueue();
  std::unique_lock<std::mutex> g(q.lock);
  q.changed.wait(g, [&] { return q.items.empty() && !q.running; });
}

}  // namespace zelq::nt

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT device) {
  auto* item =
      static_cast<PIO_WORKITEM>(ExAllocatePoolWithTag(NonPagedPool, sizeof(IO_WORKITEM), zelq::nt::kWorkItemTag));
  if (item) *item = IO_WORKITEM{device, nullptr, nullptr, false};
  return item;
}

void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE, PVOID context) {
  static std::once_flag started;
  std::call_once(started, [] { std::thread(zelq::nt::Work).detach(); });
  auto& q = zelq::nt::TheQueue();
  std::lock_guard<std::mutex> g(q.lock);
  if (item->queued) zelq::nt::BugCheck("work item queued twice");
  // This reference is why a driver may delete its device while an item is
  // pending: the object stays until the routine has run.
  ObReferenceObject(item->device);
  item->routine = routine;
  item->context = context;
  item->queued = true;
  q.items.push_back(item);
  q.changed.notify_all();
}

void IoFreeWorkItem(PIO_WORKITEM item) {
  if (item->queued) zelq::nt::BugCheck("freeing a queued work item");
  ExFreePoolWithTag(item, zelq::nt::kWorkItemTag);
}
