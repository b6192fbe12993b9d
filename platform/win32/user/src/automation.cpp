// The automation hook: sessions that answer modal loops, limits on those
// loops, input as a user gives it.
#include "zelq/automation.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "automation_internal.h"
#include "user_internal.h"
#include "zelq/harness.h"

namespace zelq::automation {

// Ties a thread's modal loops to the session that answers them and cancels loops that stall. Each
// thread has a current Session and a chain of open ModalScopes, innermost first, both reached
// through Access. A new scope asks the session for its reply and takes its limits; its loop then
// calls Count for each message and Expired before it waits again. The functions in internal serve
// the message queue: they run idle work, bound the length of a wait and wake a loop that is due.
// The input functions only inject events, which take effect once Pump, RunUntil or another message
// loop runs.
struct Access {
  static Session*& current() {
    thread_local Session* s = nullptr;
    return s;
  }
  static ModalScope*& scopes() {
    thread_local ModalScope* s = nullptr;
    return s;
  }
  static bool Limited(const ModalScope& s) { return s.limited_; }
  static void Wake() { PostMessageW(nullptr, WM_NULL, 0, 0); }
  static bool Due(ModalScope& s);
  static void MarkOverdue(ModalScope& s) { s.overdue_ = true; }
  static IdleHandler& idle(Session& s) { return s.onIdle_; }
  static Limits& limits(Session& s) { return s.limits_; }
  static ModalScope* outer(ModalScope& s) { return s.outer_; }
};

namespace {

// Limits are measured on the steady clock, so setting the machine's time neither expires a loop
// nor prolongs it.
uint64_t RealMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

const char* KindName(ModalKind k) {
  switch (k) {
    case ModalKind::kDialog:
      return "dialog";
    case ModalKind::kMessageBox:
      return "message box";
    case ModalKind::kPopupMenu:
      return "menu";
    case ModalKind::kFileDialog:
      return "file dialog";
    case ModalKind::kTracking:
      return "mouse tracking";
  }
  return "modal loop";
}

// With a null window the point is taken as screen coordinates already.
POINT ToScreen(HWND window, POINT p) {
  if (window) ClientToScreen(window, &p);
  return p;
}

void Key(UINT vk, bool down) {
  user::KeyCode k = user::KeyFromVirtualKey(vk);
  user::InjectKey(vk, k.scan, k.extended, down);
}

}  // namespace

// Both limits are strict: with maxMessages 100 the 101st message makes the scope due. An expired
// scope is no longer due, so it is reported once and CheckScopes can go on to the loops around it.
bool Access::Due(ModalScope& s) {
  if (!s.limited_ || s.expired_) return false;
  if (s.overdue_) return true;
  return s.messages_ > s.limits_.maxMessages || RealMs() - s.progressMs_ > s.limits_.maxMilliseconds;
}

// Standard error is the fallback for when no harness took the report.
void ReportFailure(const std::string& what) {
  if (!ReportToHarness(what)) std::fprintf(stderr, "automation: %s\n", what.c_str());
}

std::function<void(const std::string&)> SetFailureReporter(std::function<void(const std::string&)> reporter) {
  return SetHarnessReporter(std::move(reporter));
}

// Sessions nest: the previous one is remembered before this one takes its place, and the
// destructor puts it back only while this one is current. End them in the reverse order of their
// start.
Session::Session(ModalHandler onModal) : onModal_(std::move(onModal)), previous_(Access::current()) {
  Access::current() = this;
}

Session::~Session() {
  if (Access::current() == this) Access::current() = previous_;
}

void Session::OnIdle(IdleHandler idle) { onIdle_ = std::move(idle); }
void Session::SetLimits(Limits limits) { limits_ = limits; }

// The scope joins the chain before the handler runs, so a modal loop opened by the handler counts
// as an inner one. Without a session the reply stays Run and the default limits hold, but only if
// a harness reporter is there to hear of a stall.
ModalScope::ModalScope(Modal description)
    : description_(std::move(description)), reply_(Reply::Run()), progressMs_(RealMs()), outer_(Access::scopes()) {
  Access::scopes() = this;
  Session* s = Access::current();
  limited_ = s || HaveHarnessReporter();
  if (s) {
    limits_ = s->limits_;
    s->seen_.push_back(description_);
    if (s->onModal_) reply_ = s->onModal_(description_);
  }
}

ModalScope::~ModalScope() {
  if (Access::scopes() == this) Access::scopes() = outer_;
}

void ModalScope::Count() {
  ++messages_;
  if (overdue_) return;  // the wake-up that cancels it
  // The loops this one runs inside wait on it: they move with it.
  uint64_t now = RealMs();
  // Only the time of progress is passed outward; the message count stays with the loop that
  // handled the message.
  for (ModalScope* s = this; s; s = s->outer_) s->progressMs_ = now;
}

// Once true it stays true, and the failure is reported on the first call only. The caller must
// leave its loop itself; nothing is closed here.
bool ModalScope::Expired() {
  if (expired_) return true;
  if (!Access::Due(*this)) return false;
  expired_ = true;
  std::string what = std::string(KindName(description_.kind));
  if (!description_.caption.empty()) what += " \"" + description_.caption + "\"";
  what += " still open after " + std::to_string(messages_) + " messages, the last " +
          std::to_string(RealMs() - progressMs_) + " ms with nothing happening: cancelled";
  ReportFailure(what);
  return true;
}

void MouseMove(HWND window, POINT point) {
  user::InjectMouse(user::InputEvent::kMouseMove, ToScreen(window, point), 0);
}

void MouseDown(HWND window, POINT point, int button) {
  user::InjectMouse(user::InputEvent::kButtonDown, ToScreen(window, point), button);
}

void MouseUp(HWND window, POINT point, int button) {
  user::InjectMouse(user::InputEvent::kButtonUp, ToScreen(window, point), button);
}

void Click(HWND window, POINT point, int button) {
  MouseMove(window, point);
  MouseDown(window, point, button);
  MouseUp(window, point, button);
}

void KeyDown(UINT vk) { Key(vk, true); }
void KeyUp(UINT vk) { Key(vk, false); }

// Modifiers go down before the key and come up in the reverse order, so the key is seen with all
// of them held.
void KeyPress(UINT vk, UINT modifiers) {
  if (modifiers & kControl) KeyDown(VK_CONTROL);
  if (modifiers & kAlt) KeyDown(VK_MENU);
  if (modifiers & kShift) KeyDown(VK_SHIFT);
  KeyDown(vk);
  KeyUp(vk);
  if (modifiers & kShift) KeyUp(VK_SHIFT);
  if (modifiers & kAlt) KeyUp(VK_MENU);
  if (modifiers & kControl) KeyUp(VK_CONTROL);
}

// Types as on a US keyboard. A shifted character is first turned into the plain one at the same
// position: '?' is at 20 in kShifted, where kPlain has '/', which is at 3 in kPunctChars and so
// gives VK_OEM_2 with Shift. Characters without a key here, such as the bytes of non-ASCII text,
// are skipped.
void Type(const std::string& text) {
  static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
  static const char kPlain[] = "`1234567890-=[]\\;',./";
  static const UINT kPunct[] = {VK_OEM_3, VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2,     VK_OEM_1,   VK_OEM_7,
                                VK_OEM_4, VK_OEM_6,     VK_OEM_5,      VK_OEM_MINUS, VK_OEM_PLUS};
  static const char kPunctChars[] = "`,./;'[]\\-=";
  for (char c : text) {
    bool shift = false;
    char base = c;
    if (c >= 'A' && c <= 'Z') {
      shift = true;
    } else if (c >= 'a' && c <= 'z') {
      base = static_cast<char>(c - 32);
    } else if (const char* s = std::strchr(kShifted, c); s && c) {
      shift = true;
      base = kPlain[s - kShifted];
    }
    UINT vk;
    if ((base >= 'A' && base <= 'Z') || (base >= '0' && base <= '9')) {
      vk = static_cast<UINT>(base);
    } else if (base == ' ') {
      vk = VK_SPACE;
    } else if (base == '\n' || base == '\r') {
      vk = VK_RETURN;
    } else if (base == '\t') {
      vk = VK_TAB;
    } else if (const char* p = std::strchr(kPunctChars, base); p && base) {
      vk = kPunct[p - kPunctChars];
    } else {
      continue;
    }
    KeyPress(vk, shift ? static_cast<UINT>(kShift) : 0u);
  }
}

void SwitchAway(HWND window) { user::InjectWindowEvent(user::InputEvent::kDeactivate, GetAncestor(window, GA_ROOT)); }

int Pump() {
  int dispatched = 0;
  MSG msg;
  // A window that never validates would be painted forever: stop somewhere.
  while (dispatched < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit message is posted again so that the loop around this call sees it too; it is not
    // counted as dispatched.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++dispatched;
  }
  return dispatched;
}

// The deadline is looked at between rounds of Pump, so a long round can overrun it. The condition
// is asked once more at the end, and its last answer is the result.
bool RunUntil(const std::function<bool()>& done, uint32_t maxMilliseconds) {
  uint64_t end = RealMs() + maxMilliseconds;
  auto q = user::MessageQueue::Current();
  while (!done()) {
    if (RealMs() > end) return done();
    if (Pump() == 0) user::WaitForWork(*q, 5);
  }
  return true;
}

namespace internal {

bool RunIdle() {
  Session* s = Access::current();
  if (!s) return false;
  auto& idle = Access::idle(*s);
  // The handler's true means it did some work; false lets the queue go on to wait.
  if (!idle || !idle()) return false;
  // Idle work is the loop's progress, and counts against its messages.
  if (ModalScope* inner = Access::scopes()) inner->Count();
  return true;
}

// The whole chain is searched, since a loop further out may be limited when the innermost is not.
int MaxWaitMs() {
  for (ModalScope* s = Access::scopes(); s; s = Access::outer(*s))
    if (Access::Limited(*s)) return 20;
  return -1;
}

// Stops at the innermost scope that is due. The scope stays due until its loop calls Expired, so a
// later check wakes it again.
void CheckScopes() {
  for (ModalScope* s = Access::scopes(); s; s = Access::outer(*s))
    if (Access::Due(*s)) {
      // Its loop looks at Expired() after the next message, which the
      // wake-up itself is: that must not count as progress.
      Access::MarkOverdue(*s);
      Access::Wake();
      return;
    }
}

bool SessionActive() { return Access::current() != nullptr; }

}  // namespace internal
}  // namespace zelq::automation
