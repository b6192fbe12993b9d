#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <unordered_map>

#include "sync_objects.h"
#include "win32/errors.h"

namespace zelq {
namespace {
thread_local std::shared_ptr<ThreadState> t_state;

// Handles for GetCurrentThread()/GetCurrentProcess(), as on Windows.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}  // namespace

ThreadState::ThreadState() : apcFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
ThreadState::~ThreadState() { close(apcFd_); }

std::shared_ptr<ThreadState> ThreadState::Current() {
  if (!t_state) {
    t_state = std::make_shared<ThreadState>();
    t_state->tid = static_cast<pid_t>(syscall(SYS_gettid));
    t_state->id = static_cast<DWORD>(t_state->tid);
  }
  return t_state;
}

void ThreadState::QueueApc(PAPCFUNC fn, ULONG_PTR parameter) {
  {
    std::lock_guard<std::mutex> g(lock_);
    apcs_.emplace_back(fn, parameter);
  }
  SignalEventDescriptor(apcFd_);
}

bool ThreadState::HasApcs() {
  std::lock_guard<std::mutex> g(lock_);
  return !apcs_.empty();
}

bool ThreadState::RunApcs() {
  uint64_t v;
  [[maybe_unused]] auto n = read(apcFd_, &v, sizeof v);
  bool ran = false;
  for (;;) {
    std::pair<PAPCFUNC, ULONG_PTR> apc;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (apcs_.empty()) break;
      apc = apcs_.front();
      apcs_.pop_front();
    }
    apc.first(apc.second);
    ran = true;
  }
  return ran;
}

ThreadObject::ThreadObject(std::shared_ptr<ThreadState> s)
    : state(std::move(s)), exitFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
ThreadObject::~ThreadObject() { close(exitFd_); }

bool ThreadObject::TryAcquire() { return exitCode.load() != STILL_ACTIVE; }

void ThreadObject::MarkExited(DWORD code) {
  exitCode.store(code);
  SignalEventDescriptor(exitFd_);
}

namespace {

struct StartBlock {
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  std::shared_ptr<ThreadObject> object;
  std::mutex lock;
  std::condition_variable cv;
  bool ready = false;   // the creator has filled in the thread id
  bool resumed = true;  // false while CREATE_SUSPENDED holds the thread
};

void* ThreadMain(void* p) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(p));
  t_state = block->object->state;
  t_state->tid = static_cast<pid_t>(syscall(SYS_gettid));
  {
    std::unique_lock<std::mutex> g(block->lock);
    t_state->id = static_cast<DWORD>(t_state->tid);
    block->ready = true;
    block->cv.notify_all();
    block->cv.wait(g, [&] { return block->resumed; });
  }
  DWORD code = block->start(block->parameter);
  // STILL_ACTIVE (259) is what GetExitCodeThread answers for a running thread;
  // a thread that returns it would look alive forever, so it becomes 0.
  block->object->MarkExited(code == STILL_ACTIVE ? 0 : code);
  t_state.reset();
  return nullptr;
}

// Suspended threads wait here for ResumeThread.
std::mutex g_suspendedLock;
std::unordered_map<ThreadObject*, StartBlock*>& Suspended() {
  static auto* m = new std::unordered_map<ThreadObject*, StartBlock*>;
  return *m;
}

// The pseudo handle of the current thread names whichever thread uses it, so
// it resolves afresh on each call instead of living in the handle table.
std::shared_ptr<ThreadObject> ThreadOf(HANDLE h) {
  if (h == kCurrentThread) return std::make_shared<ThreadObject>(ThreadState::Current());
  auto t = std::dynamic_pointer_cast<ThreadObject>(ResolveHandle(h));
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

}  // namespace
}  // namespace zelq

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  using namespace zelq;
  auto object = std::make_shared<ThreadObject>(std::make_shared<ThreadState>());
  auto* block = new StartBlock;
  block->start = start;
  block->parameter = parameter;
  block->object = object;
  block->resumed = (flags & CREATE_SUSPENDED) == 0;
  if (!block->resumed) {
    std::lock_guard<std::mutex> g(g_suspendedLock);
    Suspended()[object.get()] = block;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // The platform rounds a small stack up rather than fail; so does the
  // stand-in, to what the C library still accepts.
  if (stackSize) pthread_attr_setstacksize(&attr, stackSize < 65536 ? 65536 : stackSize);
  pthread_t thread;
  // The block may be freed by the thread as soon as it is resumed and ends,
  // so wait for its id before letting go of it.
  std::unique_lock<std::mutex> g(block->lock);
  int rc = pthread_create(&thread, &attr, ThreadMain, block);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    g.unlock();
    {
      std::lock_guard<std::mutex> s(g_suspendedLock);
      Suspended().erase(object.get());
    }
    delete block;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->cv.wait(g, [&] { return block->ready; });
  DWORD id = object->state->id;
  g.unlock();
  if (threadId) *threadId = id;
  return InsertHandle(object);
}

DWORD ResumeThread(HANDLE h) {
  using namespace zelq;
  auto t = ThreadOf(h);
  if (!t) return static_cast<DWORD>(-1);
  StartBlock* block = nullptr;
  {
    std::lock_guard<std::mutex> g(g_suspendedLock);
    auto it = Suspended().find(t.get());
    // The answer is the suspend count before the call: 0 for a thread that
    // was running, 1 for one this call released.
    if (it == Suspended().end()) return 0;
    block = it->second;
    Suspended().erase(it);
  }
  std::lock_guard<std::mutex> g(block->lock);
  block->resumed = true;
  block->cv.notify_all();
  return 1;
}

HANDLE GetCurrentThread() { return zelq::kCurrentThread; }
// The current process's pseudo handle is -1, the same value as
// INVALID_HANDLE_VALUE: calls that take a process accept it, which is why
// callers must not test a process handle against INVALID_HANDLE_VALUE.
HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }
DWORD GetCurrentThreadId() { return zelq::ThreadState::Current()->id; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL SetThreadPriority(HANDLE h, int priority) {
  auto t = zelq::ThreadOf(h);
  if (!t) return FALSE;
  t->state->priority.store(priority);
  // Map onto the nice value of the thread; refused raises are ignored.
  int nice = priority >= THREAD_PRIORITY_TIME_CRITICAL ? -10 : priority <= THREAD_PRIORITY_IDLE ? 19 : -priority * 2;
  if (t->state->tid) setpriority(PRIO_PROCESS, static_cast<id_t>(t->state->tid), nice);
  return TRUE;
}

int GetThreadPriority(HANDLE h) {
  auto t = zelq::ThreadOf(h);
  return t ? t->state->priority.load() : 0x7FFFFFFF;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
  auto t = zelq::ThreadOf(h);
  if (!t) return FALSE;
  *exitCode = t->exitCode.load();
  return TRUE;
}

DWORD GetThreadId(HANDLE h) {
  auto t = zelq::ThreadOf(h);
  return t ? t->state->id : 0;
}

DWORD QueueUserAPC(PAPCFUNC fn, HANDLE h, ULONG_PTR parameter) {
  auto t = zelq::ThreadOf(h);
  if (!t || !fn) return 0;
  t->state->QueueApc(fn, parameter);
  return 1;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL, DWORD) {
  using namespace zelq;
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<KernelObject> object =
      source == kCurrentThread ? std::make_shared<ThreadObject>(ThreadState::Current()) : ResolveHandle(source);
  if (!object) return FALSE;
  int fd = object->IdentityFd() >= 0 ? fcntl(object->IdentityFd(), F_DUPFD_CLOEXEC, 0)
                                     : eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return FALSE;
  }
  *target = InsertHandle(std::make_shared<HandleAlias>(object, fd));
  return TRUE;
}
