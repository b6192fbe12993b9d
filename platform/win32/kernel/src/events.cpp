#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "sync_objects.h"
#include "win32/errors.h"

namespace zelq {

EventObject::EventObject(int fd, bool manualReset) : fd_(fd), manual_(manualReset) {}
EventObject::~EventObject() { close(fd_); }

bool EventObject::TryAcquire() {
  if (manual_) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  uint64_t v;
  return read(fd_, &v, sizeof v) == sizeof v;  // non-blocking: one taker only
}

void EventObject::Set() { SignalEventDescriptor(fd_); }

void EventObject::Reset() {
  uint64_t v;
  [[maybe_unused]] auto n = read(fd_, &v, sizeof v);
}

// PulseEvent wakes only the threads waiting at that moment and leaves the
// event reset; with nobody waiting it is a plain reset, and the pulse is lost.
// The platform documents it as unreliable for that reason; programs still
// call it, so the stand-in keeps the same loss rather than latch the signal.
void EventObject::Pulse() {
  if (waiters.load() <= 0) {
    Reset();
    return;
  }
  Set();
  if (manual_) {
    // Give the waiters of this moment the chance to see the signal, then
    // take it back.
    for (int i = 0; i < 20 && waiters.load() > 0; ++i) std::this_thread::yield();
    Reset();
  }
}

std::shared_ptr<KernelObject> ResolveHandle(HANDLE handle) {
  auto object = LookupHandle(handle);
  if (auto alias = std::dynamic_pointer_cast<HandleAlias>(object)) return alias->target();
  return object;
}

HandleAlias::HandleAlias(std::shared_ptr<KernelObject> target, int identityFd)
    : target_(std::move(target)), fd_(identityFd) {}
HandleAlias::~HandleAlias() { close(fd_); }

}  // namespace zelq

namespace {
std::shared_ptr<zelq::EventObject> EventOf(HANDLE h) {
  auto e = std::dynamic_pointer_cast<zelq::EventObject>(zelq::ResolveHandle(h));
  if (!e) SetLastError(ERROR_INVALID_HANDLE);
  return e;
}

HANDLE NewEvent(BOOL manualReset, BOOL initialState) {
  int fd = eventfd(initialState ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Running out of descriptors is the stand-in's form of running out of
  // handles; the platform's code for a full handle table is this one.
  if (fd < 0) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  return zelq::InsertHandle(std::make_shared<zelq::EventObject>(fd, manualReset != FALSE));
}
}  // namespace

// Named events are not used by the programs; a name is accepted and ignored.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
  return NewEvent(manualReset, initialState);
}
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR) {
  return NewEvent(manualReset, initialState);
}

BOOL SetEvent(HANDLE h) {
  auto e = EventOf(h);
  if (!e) return FALSE;
  e->Set();
  return TRUE;
}
BOOL ResetEvent(HANDLE h) {
  auto e = EventOf(h);
  if (!e) return FALSE;
  e->Reset();
  return TRUE;
}
BOOL PulseEvent(HANDLE h) {
  auto e = EventOf(h);
  if (!e) return FALSE;
  e->Pulse();
  return TRUE;
}
