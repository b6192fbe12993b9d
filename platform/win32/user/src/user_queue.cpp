// The message queue of each thread: posting, sending across threads,
// retrieval order, timers, waiting.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "automation_internal.h"
#include "user_backend.h"
#include "desktop_internal.h"
#include "user_internal.h"
#include "win32/errors.h"
#include "win32/synch.h"
#include "zelq/clock.h"

namespace zelq::user {
namespace {

struct QueueTable {
  std::mutex lock;
  std::unordered_map<DWORD, std::weak_ptr<MessageQueue>> queues;
};

QueueTable& queues() {
  static QueueTable* t = new QueueTable;
  return *t;
}

thread_local std::shared_ptr<MessageQueue> t_queue;

bool InRange(UINT message, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

// hwnd filter: null for all, (HWND)-1 for thread messages, else the window and its children.
bool ForFilter(HWND msgWindow, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return msgWindow == nullptr;
  return msgWindow && IsDescendant(filter, msgWindow);
}

// The first window of the thread that waits for WM_PAINT, parents before
// children; frames that only need their own painting are painted here.
HWND FindPaint(MessageQueue& q, HWND filter) {
  std::vector<std::shared_ptr<Window>> stack;
  auto tops = TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    auto w = FindQuiet(*it);
    if (w && w->threadId == q.threadId) stack.push_back(w);
  }
  std::reverse(stack.begin(), stack.end());
  std::vector<std::shared_ptr<Window>> order;
  // Pre-order: a window before its children, lower children before upper ones.
  std::function<void(const std::shared_ptr<Window>&)> walk = [&](const std::shared_ptr<Window>& w) {
    if (!(w->style & WS_VISIBLE) || w->minimized) return;
    order.push_back(w);
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
      if (auto c = FindQuiet(*it)) walk(c);
  };
  for (auto& w : stack) walk(w);
  for (auto& w : order) {
    if (!w->child() && w->frameDirty) PaintFrame(w->handle);
    if ((!w->invalid.Empty() || w->erase) && ForFilter(w->handle, filter)) return w->handle;
  }
  return nullptr;
}

bool TakeTimer(MessageQueue& q, MSG* msg, HWND filter, bool remove) {
  uint64_t now = GetTickCount64();
  bool found = false;
  {
    std::lock_guard<std::mutex> g(q.lock);
    for (auto& t : q.timers) {
      if (t.due > now) continue;
      if (filter && !(t.hwnd ? ForFilter(t.hwnd, filter) : filter == reinterpret_cast<HWND>(-1))) continue;
      *msg = {t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.fn), static_cast<DWORD>(now), {}};
      // The next expiry counts from now, not from when this one was due:
      // a late timer does not catch up with a burst of messages.
      if (remove) t.due = now + t.elapse;
      found = true;
      break;
    }
  }
  // The input lock comes before a queue's (see MessageQueue::lock).
  if (found) msg->pt = CursorPos();
  return found;
}

void Wait(MessageQueue& q, int timeoutMs) {
  Backend& b = CurrentBackend();
  const int display = b.Fd();
  pollfd fds[2] = {{q.wakeFd(), POLLIN, 0}, {display, POLLIN, 0}};
  if (display >= 0 && !b.ReadyToWait()) timeoutMs = 0;
  const int ready = poll(fds, display >= 0 ? 2 : 1, timeoutMs);
  if (display >= 0 && ready >= 0) b.Waited((fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0);
  if (fds[0].revents & POLLIN) q.DrainWake();
}

// A sender waits for its answer (or messages sent to it), never on the
// display, which the window's thread may be replacing meanwhile.
void WaitForAnswer(MessageQueue& q) {
  pollfd fd{q.wakeFd(), POLLIN, 0};
  poll(&fd, 1, 50);
  q.DrainWake();
}

LRESULT SendAcross(Window& w, UINT message, WPARAM wParam, LPARAM lParam, bool callerUnicode) {
  auto self = MessageQueue::Current();
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = w.handle;
  sm->message = message;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->callerUnicode = callerUnicode;
  sm->sender = self;
  HWND target = w.handle;
  w.queue->PostSent(sm);
  // While it waits, the sender serves messages sent to it: two threads
  // sending to each other at once would otherwise deadlock. This is also why
  // a window procedure can be re-entered during any SendMessage it makes.
  for (;;) {
    ServeSent(*self);
    {
      std::lock_guard<std::mutex> g(self->lock);
      if (sm->done) break;
    }
    // A window destroyed before its thread got to the message answers 0.
    if (!IsWindow(target)) return 0;
    WaitForAnswer(*self);
  }
  if (sm->error) std::rethrow_exception(sm->error);
  return sm->result;
}

}  // namespace

MessageQueue::MessageQueue() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
MessageQueue::~MessageQueue() { close(wakeFd_); }

std::shared_ptr<MessageQueue> MessageQueue::Current() {
  if (!t_queue) {
    t_queue = std::make_shared<MessageQueue>();
    t_queue->threadId = GetCurrentThreadId();
    QueueTable& t = queues();
    std::lock_guard<std::mutex> g(t.lock);
    t.queues[t_queue->threadId] = t_queue;
  }
  return t_queue;
}

std::shared_ptr<MessageQueue> MessageQueue::ForThread(DWORD threadId) {
  QueueTable& t = queues();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.queues.find(threadId);
  return it == t.queues.end() ? nullptr : it->second.lock();
}

void MessageQueue::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
}

void MessageQueue::DrainWake() {
  uint64_t v;
  [[maybe_unused]] auto n = read(wakeFd_, &v, sizeof v);
}

void MessageQueue::Post(const MSG& msg) {
  {
    std::lock_guard<std::mutex> g(lock);
    posted.push_back(msg);
  }
  Wake();
}

void MessageQueue::PostInput(const InputEvent& e) {
  {
    std::lock_guard<std::mutex> g(lock);
    // Moves coalesce: only the latest position matters.
    if (e.kind == InputEvent::kMouseMove && !input.empty() && input.back().kind == InputEvent::kMouseMove)
      input.back() = e;
    else
      input.push_back(e);
  }
  Wake();
}

void MessageQueue::PostSent(std::shared_ptr<SentMessage> s) {
  {
    std::lock_guard<std::mutex> g(lock);
    sent.push_back(std::move(s));
  }
  Wake();
}

void ServeSent(MessageQueue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> g(q.lock);
      if (q.sent.empty()) return;
      s = std::move(q.sent.front());
      q.sent.pop_front();
    }
    try {
      auto w = FindQuiet(s->hwnd);
      s->result = w ? CallProc(*w, s->message, s->wParam, s->lParam, s->callerUnicode) : 0;
    } catch (...) {
      s->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> g(s->sender->lock);
      s->done = true;
    }
    s->sender->Wake();
  }
}

LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool callerUnicode) {
  auto w = Find(handle);
  if (!w) return 0;
  // Within one thread a sent message is a plain call to the procedure, with
  // no queue involved; only across threads does it wait in the target's.
  if (w->threadId != GetCurrentThreadId()) return SendAcross(*w, message, wParam, lParam, callerUnicode);
  auto& q = *w->queue;
  ++q.sendDepth;
  struct Depth {
    MessageQueue& q;
    ~Depth() { --q.sendDepth; }
  } depth{q};
  return CallProc(*w, message, wParam, lParam, callerUnicode);
}

// The order is the platform's: sent messages are handled first (and never
// returned), then posted ones, then input, then WM_QUIT, then WM_PAINT and
// WM_TIMER. The last three are not queued at all but made up when nothing
// else waits, so a busy queue delays painting and timers, and many
// invalidations or expiries give one message, not many.
bool TakeMessage(MessageQueue& q, MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  ServeSent(q);
  {
    std::lock_guard<std::mutex> g(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!InRange(it->message, first, last) || !ForFilter(it->hwnd, filter)) continue;
      *msg = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  }
  // Input: cooked messages waiting, then raw events cooked one by one.
  auto takeInput = [&] {
    for (;;) {
      for (auto it = q.cooked.begin(); it != q.cooked.end(); ++it) {
        if (!InRange(it->message, first, last) || !ForFilter(it->hwnd, filter)) continue;
        *msg = *it;
        if (remove) q.cooked.erase(it);
        return true;
      }
      InputEvent e;
      {
        std::lock_guard<std::mutex> g(q.lock);
        if (q.input.empty()) return false;
        e = q.input.front();
        q.input.pop_front();
      }
      MSG cooked;
      if (CookInput(q, e, &cooked)) q.cooked.push_back(cooked);
    }
  };
  if (takeInput()) return true;
  // What waits at the display comes before painting and timers too: a
  // program whose heartbeat is always due would never hear the user.
  if (CurrentBackend().Pump() && takeInput()) return true;
  bool quit = false;
  {
    std::lock_guard<std::mutex> g(q.lock);
    // WM_QUIT belongs to no window: a filter for one window never sees it,
    // which is why a modal loop filtered that way must re-post it.
    if (q.quit && (!filter || filter == reinterpret_cast<HWND>(-1)) && InRange(WM_QUIT, first, last)) {
      *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, Now(), {}};
      if (remove) q.quit = false;
      quit = true;
    }
  }
  if (quit) {
    msg->pt = CursorPos();
    return true;
  }
  if (InRange(WM_PAINT, first, last)) {
    if (HWND h = FindPaint(q, filter)) {
      *msg = {h, WM_PAINT, 0, 0, Now(), CursorPos()};
      return true;
    }
  }
  if (InRange(WM_TIMER, first, last) && TakeTimer(q, msg, filter, remove)) return true;
  return false;
}

bool AnyPaintPending(MessageQueue& q) { return FindPaint(q, nullptr) != nullptr; }

uint64_t NextTimerDue(MessageQueue& q) {
  std::lock_guard<std::mutex> g(q.lock);
  uint64_t due = UINT64_MAX;
  for (auto& t : q.timers) due = std::min(due, t.due);
  return due;
}

void WaitForWork(MessageQueue& q, int maxMs) {
  ReleasePresents();
  Backend& b = CurrentBackend();
  if (b.Pump()) return;
  if (automation::internal::RunIdle()) return;
  {
    std::lock_guard<std::mutex> g(q.lock);
    if (!q.posted.empty() || !q.input.empty() || !q.sent.empty() || q.quit) return;
  }
  int timeout = -1;
  uint64_t due = NextTimerDue(q);
  if (due != UINT64_MAX) {
    uint64_t now = GetTickCount64();
    // A test clock only moves when the test moves it: look again soon.
    if (zelq::TickCountOverridden())
      timeout = due <= now ? 0 : 10;
    else
      timeout = due <= now ? 0 : static_cast<int>(std::min<uint64_t>(due - now, INT_MAX));
  }
  int cap = automation::internal::MaxWaitMs();
  if (cap >= 0 && (timeout < 0 || timeout > cap)) timeout = cap;
  if (maxMs >= 0 && (timeout < 0 || timeout > maxMs)) timeout = maxMs;
  Wait(q, timeout);
  b.Pump();
  automation::internal::CheckScopes();
}

void NoteRetrieved(MessageQueue& q, const MSG& msg) { q.last = msg; }

void RemoveTimersOf(HWND hwnd) {
  auto w = FindQuiet(hwnd);
  if (!w) return;
  auto& q = *w->queue;
  std::lock_guard<std::mutex> g(q.lock);
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 q.timers.end());
  // Messages posted to the window die with it.
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                 q.posted.end());
}

}  // namespace zelq::user

using namespace zelq::user;

namespace {

BOOL Get(LPMSG msg, HWND filter, UINT first, UINT last) {
  if (!msg) return FALSE;
  auto q = MessageQueue::Current();
  for (;;) {
    HoldPresents();
    if (TakeMessage(*q, msg, filter, first, last, true)) {
      if (msg->message == WM_PAINT)
        PaintTaken(msg->hwnd);
      else
        MessageTaken();
      NoteRetrieved(*q, *msg);
      return msg->message != WM_QUIT;
    }
    WaitForWork(*q);
  }
}

BOOL Peek(LPMSG msg, HWND filter, UINT first, UINT last, UINT flags) {
  if (!msg) return FALSE;
  auto q = MessageQueue::Current();
  bool remove = (flags & PM_REMOVE) != 0;
  HoldPresents();
  if (TakeMessage(*q, msg, filter, first, last, remove) ||
      (CurrentBackend().Pump() && TakeMessage(*q, msg, filter, first, last, remove))) {
    if (msg->message == WM_PAINT) {
      if (remove) PaintTaken(msg->hwnd);
    } else if (remove) {
      MessageTaken();
    } else {
      ReleasePresents();
    }
    if (remove) NoteRetrieved(*q, *msg);
    return TRUE;
  }
  ReleasePresents();
  return FALSE;
}

LRESULT Dispatch(const MSG* msg, bool unicode) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a live timer's own procedure is called, never an address a poster made up.
    auto fn = reinterpret_cast<TIMERPROC>(msg->lParam);
    auto w = msg->hwnd ? FindQuiet(msg->hwnd) : nullptr;
    auto q = w ? w->queue : MessageQueue::Current();
    bool live = false;
    {
      std::lock_guard<std::mutex> g(q->lock);
      for (auto& t : q->timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.fn == fn) live = true;
    }
    if (live) fn(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  auto w = Find(msg->hwnd);
  if (!w) return 0;
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallProc(*w, msg->message, msg->wParam, msg->lParam, unicode);
}

BOOL Post(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (handle == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows())
      if (auto w = FindQuiet(h)) w->queue->Post({h, message, wParam, lParam, Now(), CursorPos()});
    zelq::desktop::BroadcastToOthers(message, wParam, lParam);
    return TRUE;
  }
  if (!handle) {
    MessageQueue::Current()->Post({nullptr, message, wParam, lParam, Now(), CursorPos()});
    return TRUE;
  }
  auto w = FindQuiet(handle);
  if (!w) return zelq::desktop::PostForeign(handle, message, wParam, lParam);
  w->queue->Post({handle, message, wParam, lParam, Now(), CursorPos()});
  return TRUE;
}

BOOL PostThread(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto q = MessageQueue::ForThread(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q->Post({nullptr, message, wParam, lParam, Now(), CursorPos()});
  return TRUE;
}

}  // namespace

BOOL GetMessageA(LPMSG msg, HWND w, UINT first, UINT last) { return Get(msg, w, first, last); }
BOOL GetMessageW(LPMSG msg, HWND w, UINT first, UINT last) { return Get(msg, w, first, last); }
BOOL PeekMessageA(LPMSG msg, HWND w, UINT first, UINT last, UINT flags) { return Peek(msg, w, first, last, flags); }
BOOL PeekMessageW(LPMSG msg, HWND w, UINT first, UINT last, UINT flags) { return Peek(msg, w, first, last, flags); }
LRESULT DispatchMessageA(const MSG* msg) { return Dispatch(msg, false); }
LRESULT DispatchMessageW(const MSG* msg) { return Dispatch(msg, true); }
BOOL PostMessageA(HWND w, UINT m, WPARAM wp, LPARAM lp) { return Post(w, m, wp, lp); }
BOOL PostMessageW(HWND w, UINT m, WPARAM wp, LPARAM lp) { return Post(w, m, wp, lp); }
BOOL PostThreadMessageA(DWORD t, UINT m, WPARAM wp, LPARAM lp) { return PostThread(t, m, wp, lp); }
BOOL PostThreadMessageW(DWORD t, UINT m, WPARAM wp, LPARAM lp) { return PostThread(t, m, wp, lp); }
LRESULT SendMessageA(HWND w, UINT m, WPARAM wp, LPARAM lp) { return Send(w, m, wp, lp, false); }
LRESULT SendMessageW(HWND w, UINT m, WPARAM wp, LPARAM lp) { return Send(w, m, wp, lp, true); }

// A flag rather than a posted message: posted messages already waiting still
// come first, and posting it twice leaves one WM_QUIT with the last code.
void PostQuitMessage(int exitCode) {
  auto q = MessageQueue::Current();
  {
    std::lock_guard<std::mutex> g(q->lock);
    q->quit = true;
    q->quitCode = exitCode;
  }
  q->Wake();
}

BOOL WaitMessage() {
  auto q = MessageQueue::Current();
  MSG m;
  if (!TakeMessage(*q, &m, nullptr, 0, 0, false)) WaitForWork(*q);
  return TRUE;
}

DWORD GetMessageTime() { return MessageQueue::Current()->last.time; }

DWORD GetMessagePos() {
  POINT p = MessageQueue::Current()->last.pt;
  return static_cast<DWORD>(MAKELONG(p.x, p.y));
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC fn) {
  std::shared_ptr<MessageQueue> q;
  if (hwnd) {
    auto w = Find(hwnd);
    if (!w) return 0;
    q = w->queue;
  } else {
    q = MessageQueue::Current();
  }
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  uint64_t due = GetTickCount64() + elapse;
  UINT_PTR result;
  {
    std::lock_guard<std::mutex> g(q->lock);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && (hwnd || id); });
    if (it != q->timers.end()) {
      it->elapse = elapse;
      it->fn = fn;
      it->due = due;
      result = it->id;
    } else {
      if (!hwnd && !id) {
        // Thread timers get an id of their own.
        UINT_PTR next = 0x7FFF;
        bool taken;
        do {
          ++next;
          taken =
              std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == next; });
        } while (taken);
        id = next;
      }
      q->timers.push_back({hwnd, id, elapse, fn, due});
      result = hwnd ? (id ? id : 1) : id;
    }
  }
  q->Wake();
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<MessageQueue> q;
  if (hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    q = w->queue;
  } else {
    q = MessageQueue::Current();
  }
  std::lock_guard<std::mutex> g(q->lock);
  auto it =
      std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) return FALSE;
  q->timers.erase(it);
  return TRUE;
}
