// Driving windows from tests: answering modal things (dialogs, message boxes,
// popup menus, file dialogs), giving input as a user would, and running the
// message queue without waiting on a person.
//
//   zelq::automation::Session session([](const zelq::automation::Modal& m) {
//     if (m.kind == zelq::automation::ModalKind::kMessageBox) return Reply::Answer(IDYES);
//     return Reply::Run();
//   });
//
// Every modal loop runs under limits (messages, and real time with nothing
// happening) while a session is installed or a failure reporter is set (the
// test main sets one): a loop that goes over them is cancelled (IDCANCEL, a
// dismissed menu) and the failure is reported, so a test never hangs inside a
// modal loop. A loop that makes progress, however slowly, is never cut short.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win32/user.h"

namespace zelq::automation {

// kTracking: the mouse held on a window's frame (moving, sizing, pressing a
// caption button); an answer cancels it.
enum class ModalKind { kDialog, kMessageBox, kPopupMenu, kFileDialog, kTracking };

struct ModalItem {
  INT_PTR id = 0;  // a button's id, a menu item's command (0 for a submenu or separator)
  std::string text;
  UINT flags = 0;                // menu items: MF_ flags
  RECT rect{};                   // on the screen: a click there chooses it
  std::vector<ModalItem> items;  // a submenu's items
};

// Texts are UTF-8.
struct Modal {
  ModalKind kind = ModalKind::kDialog;
  HWND window = nullptr;  // the dialog, the box or the menu's window
  HWND owner = nullptr;
  std::string caption;
  std::string text;              // a message box's text
  UINT style = 0;                // MB_ flags of a box, TPM_ flags of a menu
  UINT templateId = 0;           // a dialog's template id, when it came from the resources
  std::vector<ModalItem> items;  // a box's buttons, a menu's items
};

// A handler's answer to a modal thing.
class Reply {
 public:
  // Let it run; input the handler gave (or the idle handler gives later) drives it.
  static Reply Run() { return Reply(false, 0); }
  // End it at once: a box's button, a menu's command (0 = dismissed), a
  // dialog's EndDialog value, a file dialog's IDOK/IDCANCEL.
  static Reply Answer(INT_PTR value) { return Reply(true, value); }
  bool answers() const { return answers_; }
  INT_PTR value() const { return value_; }

 private:
  Reply(bool answers, INT_PTR value) : answers_(answers), value_(value) {}
  bool answers_;
  INT_PTR value_;
};

using ModalHandler = std::function<Reply(const Modal&)>;
// Called when a message loop of the thread would wait. True: it did something
// (gave input, moved the test clock); false: nothing more will come from it.
using IdleHandler = std::function<bool()>;

// maxMilliseconds: the longest a loop may wait with no message taken and no
// idle work done, in it or in a loop it runs. Only a guard against a hang: a
// loaded machine may be many times slower than an idle one.
struct Limits {
  uint64_t maxMessages = 2000000;
  uint32_t maxMilliseconds = 60000;
};

// Installs handlers for the calling thread while it lives. Sessions nest; the
// newest one answers.
class Session {
 public:
  explicit Session(ModalHandler onModal = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void OnIdle(IdleHandler idle);
  void SetLimits(Limits limits);
  // Every modal thing that appeared on this thread under the session, in order.
  const std::vector<Modal>& seen() const { return seen_; }

 private:
  friend class ModalScope;
  friend struct Access;
  ModalHandler onModal_;
  IdleHandler onIdle_;
  Limits limits_;
  std::vector<Modal> seen_;
  Session* previous_;
};

// Input as the user gives it, through the display's input path (hit testing,
// capture, double-clicks, focus). Points are client coordinates of `window`;
// a null window takes screen coordinates.
void MouseMove(HWND window, POINT point);
void MouseDown(HWND window, POINT point, int button = VK_LBUTTON);
void MouseUp(HWND window, POINT point, int button = VK_LBUTTON);
// Move, press and release at the point.
void Click(HWND window, POINT point, int button = VK_LBUTTON);
void KeyDown(UINT virtualKey);
void KeyUp(UINT virtualKey);
enum Modifier : UINT { kShift = 1, kControl = 2, kAlt = 4 };
// Presses the modifiers, presses and releases the key, releases the modifiers.
void KeyPress(UINT virtualKey, UINT modifiers = 0);
// Types printable ASCII text key by key (Shift where the US keyboard needs it).
void Type(const std::string& text);
// The user switched to another program: the top-level window is deactivated
// and loses the focus, and keys held are let go without key-up messages.
void SwitchAway(HWND window);

// Dispatches the calling thread's waiting work (messages sent from other
// threads, posted messages, input, painting, due timers) until none is left;
// returns the number of messages dispatched.
int Pump();
// Dispatches messages, waiting as needed, until done() holds or the real time
// runs out; returns done(). The time is a guard against a hang, not a budget.
bool RunUntil(const std::function<bool()>& done, uint32_t maxMilliseconds = 60000);

// Reports a failure of a test's automation (an answer that does not fit,
// limits exceeded) to the reporter, or to stderr when none is set.
void ReportFailure(const std::string& what);

// Receives the text of every limit failure (the test main reports them as test
// failures). Setting one puts every modal loop under limits. Answers the
// reporter it replaces.
std::function<void(const std::string&)> SetFailureReporter(std::function<void(const std::string&)> reporter);

// How a dialog is described to a session: caption, and its controls as
// items (id, text, screen rectangle).
Modal DescribeDialog(HWND dialog, UINT templateId = 0);

// Held by every modal loop of the platform while it runs.
class ModalScope {
 public:
  // Records the modal thing with the session and asks its handler.
  explicit ModalScope(Modal description);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

  const Reply& reply() const { return reply_; }
  // Counts one message of the loop (or idle work done in it): progress.
  void Count();
  // True once the loop went over its limits; the failure is then reported
  // (once) and the loop must cancel.
  bool Expired();

 private:
  friend struct Access;
  Modal description_;
  Reply reply_;
  uint64_t messages_ = 0;
  uint64_t progressMs_ = 0;  // when the loop or one it runs last moved
  bool limited_ = false;
  Limits limits_;
  bool expired_ = false;
  bool overdue_ = false;  // found over its limits while waiting
  ModalScope* outer_;
};

}  // namespace zelq::automation
