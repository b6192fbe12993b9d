// Internals of the window system shared by the user_*.cpp files.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zelq/region.h"
#include "win32/user.h"
#include "zelq/automation.h"
#include "zelq/resources.h"
#include "zelq/surface.h"

namespace zelq::user {

class Backend;
class MessageQueue;

// ---------------------------------------------------------------- classes

struct WindowClass {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  UINT menuId = 0;
  bool unicode = false;
  bool global = false;
  ATOM atom = 0;
};

// The class a window of `instance` gets for this name (module, global, system).
std::shared_ptr<WindowClass> FindClass(const std::u16string& name, HINSTANCE instance);
std::u16string ClassNameArgument(LPCSTR name);
std::u16string ClassNameArgument(LPCWSTR name);

// ---------------------------------------------------------------- windows

struct DialogState;

struct Window {
  HWND handle = nullptr;
  DWORD threadId = 0;
  std::shared_ptr<MessageQueue> queue;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  bool unicode = false;

  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;       // children only
  HWND owner = nullptr;        // top-level only
  std::vector<HWND> children;  // z-order, topmost first

  RECT rect{};        // screen for top-level windows, parent client coordinates for children
  RECT normalRect{};  // the restored rectangle while minimised
  bool minimized = false;
  bool visible = false;

  std::u16string text;
  UINT_PTR id = 0;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  HFONT font = nullptr;

  // Painting, in client coordinates.
  Region invalid;
  bool erase = false;
  bool frameDirty = false;

  // Top-level windows: the pixels and the native window of the backend.
  std::shared_ptr<Surface> surface;
  // No context has been opened on the surface: every pixel is still the
  // unpainted colour, and a resize need not move any.
  bool surfaceBlank = true;
  void* native = nullptr;

  bool destroying = false;
  bool destroyed = false;

  std::unique_ptr<DialogState> dialog;

  bool child() const { return (style & WS_CHILD) != 0; }
};

// Lookup; null (with ERROR_INVALID_WINDOW_HANDLE) for a handle that names no
// live window.
std::shared_ptr<Window> Find(HWND handle);
std::shared_ptr<Window> FindQuiet(HWND handle);
// Top-level windows of the process, topmost first.
std::vector<HWND> TopLevelWindows();
void RaiseTopLevel(HWND handle);
// The dialog manager keeps controls in creation order (first on top).
void MoveChildToBottom(HWND child);
HWND RegisterWindow(std::shared_ptr<Window> window);
void UnregisterWindow(HWND handle);

// Calls the window's procedure, converting text messages between the
// caller's and the window's character set.
LRESULT CallProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam, bool callerUnicode);
LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool callerUnicode = true);
LRESULT DefProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool unicode);

// ---------------------------------------------------------------- geometry

struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;  // border widths
  int caption = 0;                               // caption height (inside top)
  int menu = 0;                                  // menu bar height (inside top, below the caption)
};
Frame FrameOf(DWORD style, DWORD exStyle, bool hasMenu);
Frame FrameOf(const Window& w);
// Client rectangle in window coordinates (origin at the window's top-left).
RECT ClientInWindow(const Window& w);
// Screen rectangles.
RECT WindowRectOnScreen(const Window& w);
RECT ClientRectOnScreen(const Window& w);
POINT ClientOriginOnScreen(const Window& w);
int Width(const RECT& r);
int Height(const RECT& r);
RECT Intersect(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);
bool Empty(const RECT& r);
bool Contains(const RECT& r, POINT p);
RECT Offset(RECT r, int dx, int dy);
// The top-level window of a window (itself when top-level).
std::shared_ptr<Window> TopLevelOf(const std::shared_ptr<Window>& w);
HWND TopLevelOf(HWND handle);
bool IsDescendant(HWND ancestor, HWND window);  // or the same
bool VisibleChain(const Window& w);             // the window and its parents are shown
// The part of the window's client area that can be seen, in the top-level
// surface's coordinates, and the client origin in them.
RECT VisibleClientInSurface(const Window& w, POINT* origin);

// Moves/sizes a window with the WM_GETMINMAXINFO limits, WM_MOVE and WM_SIZE.
bool PlaceWindow(HWND handle, int x, int y, int cx, int cy, UINT flags);
// Track limits of a top-level window (WM_GETMINMAXINFO), in window pixels.
MINMAXINFO MinMaxOf(HWND handle);
void ResizeSurface(Window& w);

// ---------------------------------------------------------------- queues

// Raw input waiting for its thread: turned into a window message when the
// thread takes it (hit test, capture, double-click, key state).
struct InputEvent {
  // kFocused, kDeactivate, kClose and kMoved come from the display for one
  // window (hwnd): it has the keyboard focus, the focus went to another
  // program, its close button was used, it was moved. kActivate is another
  // thread asking the window's own thread to activate it.
  enum Kind {
    kMouseMove,
    kButtonDown,
    kButtonUp,
    kKeyDown,
    kKeyUp,
    kWheel,
    kActivate,
    kFocused,
    kDeactivate,
    kClose,
    kMoved
  } kind = kMouseMove;
  HWND hwnd = nullptr;
  POINT screen{};
  int button = 0;  // VK_LBUTTON, VK_RBUTTON, VK_MBUTTON
  UINT vk = 0;
  UINT scan = 0;
  bool extended = false;
  bool wasDown = false;  // key already down: auto-repeat
  UINT mk = 0;           // MK_ flags after the event
  int wheel = 0;
  DWORD time = 0;
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool callerUnicode = true;
  LRESULT result = 0;
  bool done = false;
  std::exception_ptr error;
  std::shared_ptr<MessageQueue> sender;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC fn = nullptr;
  uint64_t due = 0;
};

class MessageQueue {
 public:
  MessageQueue();
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // The calling thread's queue, created on first use.
  static std::shared_ptr<MessageQueue> Current();
  static std::shared_ptr<MessageQueue> ForThread(DWORD threadId);

  void Post(const MSG& msg);
  void PostInput(const InputEvent& e);
  void PostSent(std::shared_ptr<SentMessage> sent);
  void Wake();
  int wakeFd() const { return wakeFd_; }
  void DrainWake();

  DWORD threadId = 0;

  // Guarded by lock. The window system's locks nest in one order only: the
  // input state's lock (user_input.cpp), then one queue's lock, then the
  // window table's. So nothing that takes the input lock (CursorPos and the
  // like) runs under a queue's lock, no two queues' locks are held together,
  // and no window procedure runs under any of them.
  std::mutex lock;
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;

  // Owned by the queue's thread.
  std::deque<MSG> cooked;  // input already turned into messages, not yet taken
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  std::array<BYTE, 256> keys{};  // GetKeyState
  MSG last{};
  int sendDepth = 0;
  HWND menuOwner = nullptr;  // a menu is being tracked for this window
  struct Click {
    HWND hwnd = nullptr;
    int button = 0;
    DWORD time = 0;
    POINT pt{};
  } lastClick;

 private:
  int wakeFd_;
};

// Runs messages sent to this thread by others.
void ServeSent(MessageQueue& q);
// Takes (or peeks) the next message as GetMessage/PeekMessage do; false when
// none is waiting.
bool TakeMessage(MessageQueue& q, MSG* msg, HWND filter, UINT first, UINT last, bool remove);
// Blocks until something may be waiting (a message, input, a due timer), or
// at most maxMs when that is not negative.
void WaitForWork(MessageQueue& q, int maxMs = -1);
// The earliest time (GetTickCount64) a timer of the queue is due; UINT64_MAX for none.
uint64_t NextTimerDue(MessageQueue& q);
void RemoveTimersOf(HWND hwnd);
bool AnyPaintPending(MessageQueue& q);
// The window's proc runs with the current message for GetMessageTime & co.
void NoteRetrieved(MessageQueue& q, const MSG& msg);

// ---------------------------------------------------------------- input

// Entry points of the backends and of automation: the event goes to the
// thread of the window it belongs to (capture, window under the pointer, focus).
void InjectMouse(InputEvent::Kind kind, POINT screen, int button, int wheel = 0);
void InjectKey(UINT vk, UINT scan, bool extended, bool down);
// An event for one top-level window (kActivate, kFocused, kDeactivate,
// kClose, kMoved with its new screen position).
void InjectWindowEvent(InputEvent::Kind kind, HWND hwnd, POINT screen = {});
// Turns a raw event into a window message on the owning thread; false when
// it goes nowhere.
bool CookInput(MessageQueue& q, const InputEvent& e, MSG* msg);
// Virtual key <-> scan code of the US keyboard.
struct KeyCode {
  UINT vk;
  UINT scan;
  bool extended;
};
KeyCode KeyFromVirtualKey(UINT vk);
KeyCode KeyFromLinuxCode(UINT code);  // evdev key code
char16_t CharFromKey(UINT vk, bool shift, bool caps);
POINT CursorPos();
void SetCursorPosInternal(POINT p);
DWORD Now();  // message time: GetTickCount

// Activation and focus.
// kDisplay: the display told us the window has its focus (we only follow).
enum class ActivatedBy { kProgram, kDisplay };
void Activate(HWND top, WORD how, ActivatedBy by = ActivatedBy::kProgram);
void Deactivate(HWND top);
void FocusLeaves(HWND goingAway);
void CaptureLeaves(HWND goingAway);

// ---------------------------------------------------------------- painting

// Adds to the window's invalid area (client coordinates; null: all of it).
// Its children are invalidated where it is unless it clips them, or always
// with allChildren: a parent paints over the children it does not clip.
void InvalidateInternal(Window& w, const RECT* clientRect, bool erase, bool allChildren);
enum class Children { kUnclipped, kAll, kNone };
void InvalidateArea(Window& w, Region area, bool erase, Children children);
// The parts of `clip` (surface coordinates) a context of the window may
// draw into: without its children when it clips them, and without the
// siblings above it (or above a parent) that clip.
Region DrawableArea(const Window& w, const RECT& clip);
void InvalidateFrame(Window& w);
// Shows the part of a top-level window's surface (surface coordinates).
void Present(Window& top, const RECT& surfaceRect);
// What a thread draws while it handles a message and through the paint
// cycle that follows (its frames, the X exposures and the WM_PAINTs that
// follow one another) reaches the display once at the end, as one frame, so
// a heartbeat that updates many controls one at a time sends them together.
// Released when the thread takes another kind of message, finds none, or
// blocks in a wait.
void HoldPresents();
void PaintTaken(HWND window);
// Shows what was held, and holds what the message just taken draws.
void MessageTaken();
void ReleasePresents();
// Sends WM_NCPAINT when the window's frame needs painting.
void PaintFrame(HWND handle);
// Draws the frame: borders, caption and its buttons, the menu bar.
void DrawFrame(HWND handle);
int HitTestFrame(const Window& w, POINT screen);
// The default handling of a press in the frame (move, size, buttons, menu bar).
void NonClientButtonDown(HWND handle, int hit, POINT screen);
// Alt+key: opens the menu bar's popup with that mnemonic.
void KeyboardMenu(HWND handle, char16_t key);

// ---------------------------------------------------------------- non-client loops

// Menu bar tracking from a click (screen point) or from the keyboard (an
// item's position).
void TrackMenuBar(HWND handle, POINT screen, int keyboardItem = -1);
// Rectangles of the menu bar's items, in window coordinates.
std::vector<RECT> MenuBarLayout(const Window& w);
void DrawMenuBarItems(HDC windowDC, const Window& w, const RECT& bar);
// The system's UI font (menus, captions, message boxes); never deleted.
HFONT UiFont(bool bold = false);

// ---------------------------------------------------------------- dialogs

struct DialogState {
  ~DialogState();
  bool ended = false;
  INT_PTR result = 0;
  int baseX = 6, baseY = 13;
  HWND savedFocus = nullptr;
  UINT defaultId = IDOK;
  HFONT font = nullptr;  // made for the template, deleted with the dialog
};
// Creates a dialog from a template (see CreateDialogIndirectParam).
HWND CreateDialogFrom(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC fn, LPARAM param);
// The modal loop of a dialog box; -1 when the dialog cannot be created.
INT_PTR RunDialogBox(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC fn, LPARAM param,
                     UINT templateId);
// Shows a created dialog and runs its modal loop until EndDialog: its owner
// is disabled meanwhile, and the dialog is destroyed at the end (also when a
// handler throws). An automation answer goes through `answer` (which may
// report it and give another); a loop over its limits ends with `cancel`.
INT_PTR RunModalDialog(HWND dialog, HWND owner, const automation::Modal& description,
                       const std::function<INT_PTR(INT_PTR)>& answer, INT_PTR cancel);

// ---------------------------------------------------------------- system

// Lazily registers the system classes (dialog, menu popup, message box, and
// those added to the system class table).
void EnsureSystemClasses();
// Metrics of the virtual screen and the frame.
SIZE ScreenSize();

// 8-bit text of the A calls is Windows-1252.
std::u16string FromAnsi(LPCSTR text);
std::string ToAnsi(const std::u16string& text);
std::u16string FromWide(LPCWSTR text);

// An icon's pixels (premultiplied), null for a bad handle.
const Surface* IconPixels(HICON icon);
// Draws the icon scaled to size x size pixels.
void DrawIconScaled(HDC dc, int x, int y, HICON icon, int size);

}  // namespace zelq::user
