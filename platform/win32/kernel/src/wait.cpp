#include <errno.h>
#include <poll.h>
#include <unistd.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "sync_objects.h"
#include "zelq/blocking.h"
#include "win32/errors.h"

namespace zelq {
namespace {
std::atomic<void (*)()> g_beforeBlocking{nullptr};
}  // namespace

void SetBeforeBlocking(void (*hook)()) { g_beforeBlocking.store(hook); }

void BeforeBlocking() {
  if (auto hook = g_beforeBlocking.load()) hook();
}
}  // namespace zelq

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, for poll(): -1 for no limit.
int Remaining(DWORD ms, Clock::time_point deadline) {
  if (ms == INFINITE) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Counts this thread as a waiter of the events among the objects, so that a
// pulse knows whether anyone waits.
struct WaiterMark {
  std::vector<zelq::EventObject*> events;
  explicit WaiterMark(const std::vector<std::shared_ptr<zelq::KernelObject>>& objects) {
    for (auto& o : objects)
      if (auto* e = dynamic_cast<zelq::EventObject*>(o.get())) {
        e->waiters.fetch_add(1);
        events.push_back(e);
      }
  }
  ~WaiterMark() {
    for (auto* e : events) e->waiters.fetch_sub(1);
  }
};

// Whether every object is signalled now; takes all signals or none. A wait
// for all must not consume an auto-reset event while another object of the
// set is still unsignalled, or a third thread waiting for that one event alone
// would starve for no reason.
bool AcquireAll(std::vector<std::shared_ptr<zelq::KernelObject>>& objects) {
  for (auto& o : objects) {
    pollfd p{o->WaitFd(), POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return false;
  }
  size_t taken = 0;
  for (; taken < objects.size(); ++taken)
    if (!objects[taken]->TryAcquire()) break;
  if (taken == objects.size()) return true;
  // Lost a race for one of them: give back what was taken.
  for (size_t i = 0; i < taken; ++i)
    if (auto* e = dynamic_cast<zelq::EventObject*>(objects[i].get()); e && !e->manualReset()) e->Set();
  return false;
}

DWORD WaitObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, BOOL alertable) {
  // The limit is the platform's (64): programs rely on a 65th handle failing
  // with ERROR_INVALID_PARAMETER rather than being waited on.
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<zelq::KernelObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    // The current-thread pseudo handle is never signalled while its own
    // thread waits on it; it fails as a handle rather than hang forever.
    auto o = handles[i] == GetCurrentThread() ? nullptr : zelq::ResolveHandle(handles[i]);
    if (!o || o->WaitFd() < 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(o));
  }
  auto self = zelq::ThreadState::Current();
  auto deadline = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  WaiterMark mark(objects);
  std::vector<pollfd> fds(count + 1);
  for (;;) {
    // Queued APCs come first, as with a real alertable wait: even when an
    // object is already signalled, the wait runs the APCs and answers
    // WAIT_IO_COMPLETION, and the caller waits again. Taking the object first
    // would consume a signal the caller then never sees.
    if (alertable && self->HasApcs()) {
      self->RunApcs();
      return WAIT_IO_COMPLETION;
    }
    if (waitAll) {
      if (AcquireAll(objects)) return WAIT_OBJECT_0;
    } else {
      // With several signalled, the lowest index wins, as programs that put
      // their "stop" event first rely on.
      for (DWORD i = 0; i < count; ++i)
        if (objects[i]->TryAcquire()) return WAIT_OBJECT_0 + i;
    }
    int left = Remaining(ms, deadline);
    if (left == 0) return WAIT_TIMEOUT;
    zelq::BeforeBlocking();
    for (DWORD i = 0; i < count; ++i) fds[i] = {objects[i]->WaitFd(), POLLIN, 0};
    fds[count] = {alertable ? self->apcFd() : -1, POLLIN, 0};
    // With waitAll, poll wakes for any one; re-check them all after a short
    // nap rather than spin on the ones already signalled.
    int slice = waitAll ? (left < 0 || left > 5 ? 5 : left) : left;
    int n = poll(fds.data(), count + 1, slice);
    if (n < 0 && errno != EINTR) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (waitAll && n > 0 && !(alertable && fds[count].revents)) {
      timespec nap{0, 200000};
      nanosleep(&nap, nullptr);
    }
  }
}

}  // namespace

DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return WaitObjects(1, &h, FALSE, ms, FALSE); }
DWORD WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL alertable) { return WaitObjects(1, &h, FALSE, ms, alertable); }
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  return WaitObjects(count, handles, waitAll, ms, FALSE);
}
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, BOOL alertable) {
  return WaitObjects(count, handles, waitAll, ms, alertable);
}

// A non-alertable sleep lets queued APCs wait; SleepEx(0, TRUE) is the usual
// way to run them without waiting for anything.
DWORD SleepEx(DWORD ms, BOOL alertable) {
  if (ms != 0) zelq::BeforeBlocking();
  if (!alertable) {
    if (ms == INFINITE) {
      for (;;) pause();
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return 0;
  }
  auto self = zelq::ThreadState::Current();
  auto deadline = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  for (;;) {
    if (self->HasApcs()) {
      self->RunApcs();
      return WAIT_IO_COMPLETION;
    }
    int left = Remaining(ms, deadline);
    if (left == 0) return 0;
    pollfd p{self->apcFd(), POLLIN, 0};
    poll(&p, 1, left);
  }
}

void Sleep(DWORD ms) { SleepEx(ms, FALSE); }
