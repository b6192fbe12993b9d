// Window classes, the window table, creation and destruction, window data.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "user_backend.h"
#include "desktop_internal.h"
#include "user_internal.h"
#include "win32/errors.h"
#include "win32/synch.h"
#include "zelq/resources.h"
#include "zelq/ansi.h"
#include "zelq/text.h"

namespace zelq::user {
namespace {

// ---------------------------------------------------------------- classes

struct ClassTable {
  // Guards the list and the atom counter. A class taken off the list lives on while a window still
  // refers to it.
  std::mutex lock;
  std::vector<std::shared_ptr<WindowClass>> classes;
  // Class atoms count up from the start of the platform's range for string atoms, so they fit in
  // 16 bits and can be passed in place of a class name.
  ATOM nextAtom = 0xC000;
};

ClassTable& classes() {
  static ClassTable* t = new ClassTable;
  return *t;
}

HINSTANCE Module(HINSTANCE instance) { return instance ? instance : GetModuleHandleW(nullptr); }

// Serves both the ANSI and the wide structure; the name comes separately because it is already
// converted to UTF-16. Returns the new atom, or 0 with the last error set.
template <class Ex>
ATOM Register(const Ex& c, const std::u16string& name, bool unicode) {
  if (name.empty() || !c.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->style = c.style;
  cls->proc = c.lpfnWndProc;
  // A negative count of extra bytes is taken as none, since CreateCore later turns it into an
  // unsigned size.
  cls->windowExtra = std::max(0, c.cbWndExtra);
  cls->instance = Module(c.hInstance);
  cls->icon = c.hIcon;
  cls->cursor = c.hCursor;
  cls->background = c.hbrBackground;
  // Windows inherit this flag, and CallProc compares it with the caller's form to decide whether
  // text needs converting.
  cls->unicode = unicode;
  cls->global = (c.style & CS_GLOBALCLASS) != 0;
  if (c.lpszMenuName) cls->menuId = ResourceId(c.lpszMenuName);
  ClassTable& t = classes();
  std::lock_guard<std::mutex> g(t.lock);
  // Names clash without regard to case, but only within one module or between two global classes.
  // A module may therefore register a class with the name of a global one, and FindClass then
  // prefers the module's own.
  for (auto& k : t.classes)
    if (EqualsNoCase(k->name, name) && (k->instance == cls->instance || (k->global && cls->global))) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  cls->atom = t.nextAtom++;
  t.classes.push_back(cls);
  return cls->atom;
}

template <class Ex>
ATOM RegisterEx(const Ex& c, bool unicode, const std::u16string& name) {
  ATOM atom = Register(c, name, unicode);
  if (atom) {
    ClassTable& t = classes();
    std::lock_guard<std::mutex> g(t.lock);
    t.classes.back()->smallIcon = c.hIconSm;
  }
  return atom;
}

// Fields the plain structure lacks, such as the small icon, stay null from the value
// initialization.
template <class Plain, class Ex>
Ex Widen(const Plain& c) {
  Ex e{};
  e.cbSize = sizeof(Ex);
  e.style = c.style;
  e.lpfnWndProc = c.lpfnWndProc;
  e.cbClsExtra = c.cbClsExtra;
  e.cbWndExtra = c.cbWndExtra;
  e.hInstance = c.hInstance;
  e.hIcon = c.hIcon;
  e.hCursor = c.hCursor;
  e.hbrBackground = c.hbrBackground;
  e.lpszMenuName = c.lpszMenuName;
  e.lpszClassName = c.lpszClassName;
  return e;
}

// Removes the class from the list only. Windows already made from it hold their own reference and
// keep working. A global class matches whichever module asks.
BOOL Unregister(const std::u16string& name, HINSTANCE instance) {
  instance = Module(instance);
  ClassTable& t = classes();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto it = t.classes.begin(); it != t.classes.end(); ++it)
    if (EqualsNoCase((*it)->name, name) && ((*it)->instance == instance || (*it)->global)) {
      t.classes.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

// ---------------------------------------------------------------- window table

struct WindowTable {
  // Covers the map and the order of top-level windows, not the fields of the windows themselves.
  // It is held for short table work and not while a window procedure runs.
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevels;  // topmost first
  uintptr_t next = 0x10010;
};

WindowTable& windows() {
  static WindowTable* t = new WindowTable;
  return *t;
}

// ---------------------------------------------------------------- CBT hooks

struct Hook {
  HHOOK handle;
  HOOKPROC fn;
};
thread_local std::vector<Hook> t_cbtHooks;  // newest last
uintptr_t g_nextHook = 0x20000;

LRESULT CallHookFrom(size_t index, int code, WPARAM wParam, LPARAM lParam) {
  // index counts from the newest: the chain runs newest to oldest.
  if (index >= t_cbtHooks.size()) return 0;
  // The entry is copied because the procedure may add or remove hooks, which would move the
  // vector's elements. With three hooks, index 0 picks element 2, the newest.
  Hook h = t_cbtHooks[t_cbtHooks.size() - 1 - index];
  return h.fn(code, wParam, lParam);
}

// ---------------------------------------------------------------- creation

// Windows placed by default step down and right from the last, as new
// documents do, and start over after eight. The step, 26 pixels, is a caption
// and its frame, so each title bar shows just below the one before. Threads
// make windows at once, hence the atomic.
std::atomic<unsigned> g_cascade{0};

// Where the ANSI and wide creation calls meet: both names are already UTF-16 here, and a class
// atom has been replaced by the class's name.
struct CreateArgs {
  DWORD exStyle;
  std::u16string className;
  std::u16string name;
  DWORD style;
  int x, y, cx, cy;
  HWND parent;
  HMENU menu;
  HINSTANCE instance;
  LPVOID param;
};

// The front of the list is the top of the z-order, so a new child starts above its siblings.
void InsertChild(Window& parent, HWND child) { parent.children.insert(parent.children.begin(), child); }

// Sends WM_DESTROY to the window and its children, parents first.
void SendDestroy(HWND handle, std::exception_ptr& error) {
  // Looked up again on each call, as an earlier handler may already have destroyed this window.
  auto w = FindQuiet(handle);
  if (!w) return;
  try {
    Send(handle, WM_DESTROY, 0, 0);
  } catch (...) {
    // Only the first exception is kept, and the walk goes on, so one failing handler does not
    // leave the rest of the tree without its message.
    if (!error) error = std::current_exception();
  }
  // Taken after the message, so children destroyed by the handler are left out, and copied because
  // further handlers may change the list during the loop.
  auto kids = w->children;
  for (HWND c : kids) SendDestroy(c, error);
}

// WM_NCDESTROY, children first, then the window leaves every table.
void Free(HWND handle, std::exception_ptr& error) {
  auto w = FindQuiet(handle);
  if (!w) return;
  // A copy is needed, since each child's Free takes that child out of this very list.
  auto kids = w->children;
  for (HWND c : kids) Free(c, error);
  try {
    // Must come before UnregisterWindow: Send finds the window by its handle and would do nothing
    // once the table has let it go.
    Send(handle, WM_NCDESTROY, 0, 0);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  // Also needs the window still registered, because it reaches the queue through the handle.
  RemoveTimersOf(handle);
  if (w->parent)
    if (auto p = FindQuiet(w->parent)) {
      auto& list = p->children;
      list.erase(std::remove(list.begin(), list.end(), handle), list.end());
    }
  if (!w->child()) {
    // Only a top-level window owns a menu; for a child the menu argument of the creation call was
    // its id.
    if (w->menu) DestroyMenu(w->menu);
    w->menu = nullptr;
    if (w->native) CurrentBackend().Destroy(*w);
    w->native = nullptr;
  }
  // Code that still holds a reference to the window can tell from this flag that its handle is
  // gone.
  w->destroyed = true;
  UnregisterWindow(handle);
}

// What can be refused quietly is checked before RegisterWindow. After that the window has a handle
// and may have received messages, so a failure has to take it apart through fail or Free instead
// of just returning.
HWND CreateCore(const CreateArgs& a) {
  // Comes before the lookup, so that the built-in classes can be found by the first window
  // created.
  EnsureSystemClasses();
  HINSTANCE instance = Module(a.instance);
  auto cls = FindClass(a.className, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  w->threadId = GetCurrentThreadId();
  w->queue = MessageQueue::Current();
  w->cls = cls;
  // The procedure and its text form are copied from the class, so subclassing one window through
  // SetLong leaves the class and its other windows alone.
  w->proc = cls->proc;
  w->unicode = cls->unicode;
  w->style = a.style;
  w->exStyle = a.exStyle;
  w->text = a.name;
  w->instance = instance;
  // The extra bytes start as zero, and their number is fixed here: GetLong and SetLong check
  // offsets against this size.
  w->extra.assign(static_cast<size_t>(cls->windowExtra), 0);

  std::shared_ptr<Window> parent;
  if (a.style & WS_CHILD) {
    parent = Find(a.parent);
    // A child without a valid parent is refused with this odd code ("cannot
    // create a top-level child window"): the style asks for a child and
    // there is nothing to be the child of.
    if (!parent) {
      // Replaces the invalid handle error that Find has just set.
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    w->parent = a.parent;
    // For a child the menu argument carries its control id, so it is stored as a number and not
    // checked as a menu.
    w->id = reinterpret_cast<UINT_PTR>(a.menu);
  } else {
    // A top-level window's "parent" is its owner, and the owner is always the
    // top-level window of what was given: owning by a child is not possible.
    if (a.parent) {
      if (!FindQuiet(a.parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      w->owner = TopLevelOf(a.parent);
    }
    if (a.menu && !IsMenu(a.menu)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return nullptr;
    }
    w->menu = a.menu;
    // The class menu is used only when the caller passed none. If it cannot be loaded, the window
    // is still created, without a menu.
    if (!w->menu && cls->menuId) w->menu = LoadMenuW(cls->instance, MAKEINTRESOURCEW(cls->menuId));
    // An overlapped window always has a caption.
    if (!(a.style & WS_POPUP)) w->style |= WS_CAPTION | WS_CLIPSIBLINGS;
  }

  int x = a.x, y = a.y, cx = a.cx, cy = a.cy;
  // Default placement is worked out only for overlapped windows. Popups and children skip this
  // block and get zeros further down.
  if (!w->child() && !(a.style & WS_POPUP)) {
    SIZE screen = ScreenSize();
    if (x == CW_USEDEFAULT) {
      // The counter's old value picks the step: the first window lands at 40, the sixth at 40 + 5
      // * 26 = 170, and the ninth is back at 40. Only windows that ask for a default x advance it,
      // and their y is ignored.
      int step = 26 * static_cast<int>(g_cascade.fetch_add(1, std::memory_order_relaxed) % 8);
      x = 40 + step;
      y = 40 + step;
    }
    // A default size is three quarters of the screen; a child or popup asking
    // for defaults gets zero instead, which is what the platform does.
    if (cx == CW_USEDEFAULT) {
      // On a screen of 1920 by 1080 this gives 1440 by 810. A default width sets the height too,
      // whatever height the caller passed.
      cx = screen.cx * 3 / 4;
      cy = screen.cy * 3 / 4;
    }
  }
  if (x == CW_USEDEFAULT) x = y = 0;
  if (cx == CW_USEDEFAULT) cx = cy = 0;
  // Negative sizes become zero, so the right edge is not left of the left one, nor the bottom
  // above the top.
  w->rect = {x, y, x + std::max(0, cx), y + std::max(0, cy)};

  // WS_VISIBLE is applied only after WM_CREATE succeeded, so the window never
  // shows half-made, and a failed creation never flashes on screen.
  DWORD visible = w->style & WS_VISIBLE;
  w->style &= ~WS_VISIBLE;
  // Only top-level windows are given a surface here.
  if (!w->child()) w->surface = std::make_shared<Surface>();

  HWND handle = RegisterWindow(w);
  // The child joins its parent's list before any message goes out, so code that runs during
  // WM_NCCREATE or WM_CREATE already finds it among the parent's children.
  if (parent) InsertChild(*parent, handle);

  // The creation structures hold plain pointers into these strings, so they must outlive every
  // Send that passes a structure.
  std::string nameA = ToAnsi(a.name), classA = ToAnsi(a.className);
  // The structure lists height before width and y before x. Position and size are given with
  // defaults resolved but before the tracking limits apply, and the style is the caller's own,
  // including WS_VISIBLE.
  CREATESTRUCTW csw{a.param,
                    instance,
                    w->child() ? reinterpret_cast<HMENU>(w->id) : w->menu,
                    a.parent,
                    cy,
                    cx,
                    y,
                    x,
                    static_cast<LONG>(a.style),
                    a.name.c_str(),
                    a.className.c_str(),
                    a.exStyle};
  CREATESTRUCTA csa{a.param,       instance,       csw.hMenu, a.parent, cy, cx, y, x, static_cast<LONG>(a.style),
                    nameA.c_str(), classA.c_str(), a.exStyle};

  // Any failure from here destroys what exists, sending the usual messages.
  auto fail = [&]() -> HWND {
    // The procedure may have destroyed the window itself before reporting failure, hence the test.
    if (IsWindow(handle)) DestroyWindow(handle);
    return nullptr;
  };

  CBT_CREATEWNDW cbt{&csw, HWND_TOP};
  // A CBT hook sees the window before any message and may veto it; the
  // window then goes without WM_DESTROY, as it never got WM_NCCREATE.
  if (!t_cbtHooks.empty() &&
      CallHookFrom(0, HCBT_CREATEWND, reinterpret_cast<WPARAM>(handle), reinterpret_cast<LPARAM>(&cbt)) != 0) {
    // Free still sends WM_NCDESTROY and clears the tables; an exception thrown by that handler is
    // dropped, and the caller just gets null.
    std::exception_ptr ignored;
    Free(handle, ignored);
    return nullptr;
  }
  if (!w->child()) {
    MINMAXINFO mm = MinMaxOf(handle);
    // Only windows with a caption or a sizing frame are held to the limits. A width of 50 under a
    // minimum of 120 becomes 120, with the left edge staying put.
    if (w->style & (WS_THICKFRAME | WS_CAPTION)) {
      int width = std::clamp<int>(Width(w->rect), mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x);
      int height = std::clamp<int>(Height(w->rect), mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y);
      w->rect.right = w->rect.left + width;
      w->rect.bottom = w->rect.top + height;
    }
    // The rectangle must be final by now, since the surface and then the backend's window are made
    // from it.
    ResizeSurface(*w);
    CurrentBackend().Create(*w);
  }
  // CallProc does not convert this structure, so the one in the window's own text form is chosen
  // here, and the same flag is passed to Send to make the call go straight through.
  LPARAM cs = w->unicode ? reinterpret_cast<LPARAM>(&csw) : reinterpret_cast<LPARAM>(&csa);
  // WM_NCCREATE fails with FALSE, WM_CREATE with -1: the two messages have
  // different conventions. A procedure may also destroy the window itself
  // while handling either, hence the checks after each.
  if (!Send(handle, WM_NCCREATE, 0, cs, w->unicode)) return fail();
  if (!IsWindow(handle)) return nullptr;
  if (Send(handle, WM_CREATE, 0, cs, w->unicode) == -1) return fail();
  if (!IsWindow(handle)) return nullptr;
  RECT client;
  GetClientRect(handle, &client);
  // The first size and position are announced after WM_CREATE, so a procedure can lay out in
  // WM_SIZE the controls it made in WM_CREATE. Both messages describe the client area, not the
  // outer rectangle.
  Send(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  POINT origin{0, 0};
  if (w->child()) {
    RECT cw = ClientInWindow(*w);
    // A child's origin is relative to its parent: a left edge of 10 with a frame of 2 gives 12. A
    // top-level window reports screen coordinates instead.
    origin = {w->rect.left + cw.left, w->rect.top + cw.top};
  } else {
    origin = ClientOriginOnScreen(*w);
  }
  Send(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  // Shown last, and only if the handlers for size and position left the window alive.
  if (visible && IsWindow(handle)) ShowWindow(handle, SW_SHOW);
  // Showing runs handlers too, so the handle is tested once more before the caller gets it.
  return IsWindow(handle) ? handle : nullptr;
}

// Negative indexes name fields of the window, others are byte offsets into its extra bytes. Zero
// can be a stored value as well as a failure; only a failure sets the last error.
LONG_PTR GetLong(HWND handle, int index) {
  auto w = Find(handle);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->child() ? w->parent : w->owner);
    case GWLP_ID:
      return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE:
      // Going through LONG extends the sign: a style with WS_POPUP, the top bit, comes back
      // negative, as it does from the 32-bit call.
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
      return w->userData;
  }
  // The negative test comes first because the cast would turn such an index into a huge offset.
  // With 12 extra bytes and 8-byte pointers, offset 4 is the last that holds a full value, and
  // offset 8 is served by the shorter read.
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    // 32-bit reads of the last four bytes are allowed too.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
      LONG v;
      // Copied byte by byte, as the offset need not be aligned.
      std::memcpy(&v, w->extra.data() + index, sizeof v);
      return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v;
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG_PTR SetLong(HWND handle, int index, LONG_PTR value, size_t width, bool unicode) {
  auto w = Find(handle);
  if (!w) return 0;
  // Read before anything changes, since every successful path returns the previous value. The
  // 32-bit wrappers cut it down to a LONG.
  LONG_PTR old = GetLong(handle, index);
  switch (index) {
    case GWLP_WNDPROC:
      // A new procedure takes its messages' text in the form of the call that set it.
      w->proc = reinterpret_cast<WNDPROC>(value);
      w->unicode = unicode;
      return old;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // Despite the name, this sets a top-level window's owner; it never
      // re-parents a child (SetParent does that).
      if (!w->child()) w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      w->id = static_cast<UINT_PTR>(value);
      return old;
    case GWL_STYLE: {
      // Visibility is not a style one may set: only ShowWindow changes it, so
      // that the show and hide messages are never skipped.
      DWORD visible = w->style & WS_VISIBLE;
      // The caller's visible bit is discarded and the current one put back, so writing 0 to the
      // style of a shown window leaves it shown.
      w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | visible;
      // Caption and border come from the style, so the frame has to be painted again.
      InvalidateFrame(*w);
      return old;
    }
    case GWL_EXSTYLE:
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      w->userData = value;
      return old;
  }
  // The check uses the width being written: with 12 extra bytes, 4 bytes at offset 8 fit while 8
  // bytes do not.
  if (index < 0 || static_cast<size_t>(index) + width > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (width == sizeof(LONG)) {
    LONG v = static_cast<LONG>(value);
    std::memcpy(w->extra.data() + index, &v, sizeof v);
  } else {
    std::memcpy(w->extra.data() + index, &value, sizeof value);
  }
  return old;
}

}  // namespace

// ---------------------------------------------------------------- internal API

std::u16string FromAnsi(LPCSTR text) { return text ? Utf16FromAnsi(text) : std::u16string(); }
std::string ToAnsi(const std::u16string& text) { return AnsiFromUtf16(text); }
std::u16string FromWide(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// A class may be named by text or by the atom its registration returned. An unknown atom gives an
// empty name, which matches no class because Register refuses empty names.
std::u16string ClassNameArgument(LPCWSTR name) {
  if (!name) return {};
  if (!IS_INTRESOURCE(name)) return name;
  ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
  ClassTable& t = classes();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& c : t.classes)
    if (c->atom == atom) return c->name;
  return {};
}

std::u16string ClassNameArgument(LPCSTR name) {
  // An atom is a number and not a pointer to text, so it goes to the wide overload unchanged and
  // is not read as a string.
  if (name && IS_INTRESOURCE(name)) return ClassNameArgument(reinterpret_cast<LPCWSTR>(name));
  return FromAnsi(name);
}

// Two passes, so that a module's own class hides a global one of the same name whatever order they
// were registered in.
std::shared_ptr<WindowClass> FindClass(const std::u16string& name, HINSTANCE instance) {
  instance = Module(instance);
  ClassTable& t = classes();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& c : t.classes)
    if (!c->global && c->instance == instance && EqualsNoCase(c->name, name)) return c;
  for (auto& c : t.classes)
    if (c->global && EqualsNoCase(c->name, name)) return c;
  return nullptr;
}

// Leaves the last error alone, for internal lookups where a missing window is normal. The lock
// covers only the search; the returned reference keeps the window alive even if it is destroyed
// meanwhile.
std::shared_ptr<Window> FindQuiet(HWND handle) {
  if (!handle) return nullptr;
  WindowTable& t = windows();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.windows.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.windows.end() ? nullptr : it->second;
}

// For calls where an unknown handle is the caller's mistake and must be reported.
std::shared_ptr<Window> Find(HWND handle) {
  auto w = FindQuiet(handle);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

HWND RegisterWindow(std::shared_ptr<Window> window) {
  WindowTable& t = windows();
  // Unique on the whole desktop, so other processes can name it.
  uintptr_t value = zelq::desktop::NewWindowHandle();
  HWND handle = reinterpret_cast<HWND>(value);
  // Set before the window enters the table, so a thread that finds it there also finds its handle.
  window->handle = handle;
  {
    std::lock_guard<std::mutex> g(t.lock);
    // A new top-level window starts in front of all others; children are ordered by their parent's
    // list instead.
    if (!window->child()) t.topLevels.insert(t.topLevels.begin(), handle);
    t.windows[value] = window;
  }
  // Called after the lock is released, so that it does not hold up other threads' lookups.
  zelq::desktop::Publish(*window);
  return handle;
}

void UnregisterWindow(HWND handle) {
  WindowTable& t = windows();
  std::shared_ptr<Window> dying;  // released outside the lock
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(handle));
    // A handle that has already left is ignored, so a second call does nothing.
    if (it == t.windows.end()) return;
    dying = std::move(it->second);
    t.windows.erase(it);
    t.topLevels.erase(std::remove(t.topLevels.begin(), t.topLevels.end(), handle), t.topLevels.end());
  }
  if (!dying->child()) zelq::desktop::Withdraw(handle);
}

// Returns a copy, because callers send messages and destroy windows while they loop, and both can
// change the order.
std::vector<HWND> TopLevelWindows() {
  WindowTable& t = windows();
  std::lock_guard<std::mutex> g(t.lock);
  return t.topLevels;
}

// With the order menu, B, dialog, A, where the menu is topmost and A owns the dialog, raising A
// gives menu, dialog, A, B.
void RaiseTopLevel(HWND handle) {
  WindowTable& t = windows();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = std::find(t.topLevels.begin(), t.topLevels.end(), handle);
  if (it == t.topLevels.end() || it == t.topLevels.begin()) return;
  t.topLevels.erase(it);
  // Topmost windows (menus) stay above the others.
  auto pos = t.topLevels.begin();
  while (pos != t.topLevels.end()) {
    auto w = t.windows.find(reinterpret_cast<uintptr_t>(*pos));
    if (w == t.windows.end() || !(w->second->exStyle & WS_EX_TOPMOST)) break;
    ++pos;
  }
  auto self = t.windows.find(reinterpret_cast<uintptr_t>(handle));
  // A topmost window goes to the very front, ahead of the other topmost ones that the loop has
  // just stepped over.
  if (self != t.windows.end() && (self->second->exStyle & WS_EX_TOPMOST)) pos = t.topLevels.begin();
  pos = t.topLevels.insert(pos, handle);
  // Windows it owns (its dialogs, boxes and menus) stay above it, in their
  // order: an owner raised over its open menu hid the menu.
  auto ownedBy = [&](HWND h) {
    // Follows the chain of owners, so a box owned by a dialog counts as owned by the dialog's
    // owner. The limit ends the walk if owners form a circle, which SetLong does not prevent.
    for (int depth = 0; h && depth < 64; ++depth) {
      auto w = t.windows.find(reinterpret_cast<uintptr_t>(h));
      if (w == t.windows.end()) return false;
      h = w->second->owner;
      if (h == handle) return true;
    }
    return false;
  };
  std::vector<HWND> owned;
  // Only windows below the raised one are looked at; owned windows above it are already where they
  // belong.
  for (auto it = std::next(pos); it != t.topLevels.end();) {
    if (ownedBy(*it)) {
      owned.push_back(*it);
      it = t.topLevels.erase(it);
    } else {
      ++it;
    }
  }
  pos = std::find(t.topLevels.begin(), t.topLevels.end(), handle);
  t.topLevels.insert(pos, owned.begin(), owned.end());
}

// Climbs parents, not owners. The result is null if the start is null or a parent on the way is no
// longer registered.
std::shared_ptr<Window> TopLevelOf(const std::shared_ptr<Window>& w) {
  auto cur = w;
  while (cur && cur->child()) cur = FindQuiet(cur->parent);
  return cur;
}

HWND TopLevelOf(HWND handle) {
  auto top = TopLevelOf(FindQuiet(handle));
  return top ? top->handle : nullptr;
}

// A window counts as its own descendant, which message filters and the menu check in DestroyWindow
// rely on. The climb stops at the top-level window, so owned windows are not descendants.
bool IsDescendant(HWND ancestor, HWND window) {
  auto cur = FindQuiet(window);
  while (cur) {
    if (cur->handle == ancestor) return true;
    if (!cur->child()) return false;
    cur = FindQuiet(cur->parent);
  }
  return false;
}

// A window is on show only if it and all its parents have the visible style. A child whose parent
// is gone counts as hidden.
bool VisibleChain(const Window& w) {
  if (!(w.style & WS_VISIBLE)) return false;
  if (!w.child()) return true;
  auto p = FindQuiet(w.parent);
  return p && VisibleChain(*p);
}

// Caller and window may disagree on the form of text. Only setting, getting and measuring the
// window's text are converted; other messages pass through with their parameters untouched.
LRESULT CallProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam, bool callerUnicode) {
  WNDPROC proc = w.proc;
  HWND h = w.handle;
  if (!proc) return 0;
  if (callerUnicode == w.unicode) return proc(h, message, wParam, lParam);
  switch (message) {
    case WM_SETTEXT: {
      if (!lParam) return proc(h, message, wParam, 0);
      if (callerUnicode) {
        // The converted copy lives only until the procedure returns, so a procedure that wants to
        // keep the text has to copy it.
        std::string a = ToAnsi(reinterpret_cast<LPCWSTR>(lParam));
        return proc(h, message, wParam, reinterpret_cast<LPARAM>(a.c_str()));
      }
      std::u16string u = FromAnsi(reinterpret_cast<LPCSTR>(lParam));
      return proc(h, message, wParam, reinterpret_cast<LPARAM>(u.c_str()));
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      // Fetch the text in the window's own form, then convert it.
      LRESULT n = proc(h, WM_GETTEXTLENGTH, 0, 0);
      if (n < 0) n = 0;
      std::u16string text;
      if (w.unicode) {
        // One more than the reported length leaves room for the terminator, and the buffer's whole
        // size is passed because WM_GETTEXT counts it.
        std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
        LRESULT got = proc(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
        // The reported count is not taken on trust: it is held between 0 and n, so it cannot take
        // in the terminator or pass the end.
        text = buf.substr(0, static_cast<size_t>(std::clamp<LRESULT>(got, 0, n)));
      } else {
        std::string buf(static_cast<size_t>(n) + 1, '\0');
        LRESULT got = proc(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
        text = FromAnsi(buf.substr(0, static_cast<size_t>(std::clamp<LRESULT>(got, 0, n))).c_str());
      }
      if (callerUnicode) {
        // Counted on the converted text, because one character may take a different number of
        // units in each form.
        if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
        if (wParam == 0 || !lParam) return 0;
        // Text of five characters with room for four copies three and the terminator, and returns
        // 3. The test for zero above keeps the subtraction from wrapping.
        size_t count = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::copy_n(text.data(), count, out);
        out[count] = 0;
        return static_cast<LRESULT>(count);
      }
      std::string a = ToAnsi(text);
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(a.size());
      if (wParam == 0 || !lParam) return 0;
      size_t count = std::min(a.size(), static_cast<size_t>(wParam) - 1);
      auto* out = reinterpret_cast<LPSTR>(lParam);
      std::memcpy(out, a.data(), count);
      out[count] = 0;
      return static_cast<LRESULT>(count);
    }
  }
  return proc(h, message, wParam, lParam);
}

// The dialog manager moves controls below their earlier siblings.
void MoveChildToBottom(HWND child) {
  // Creation puts every child on top, so A, B, C would be listed as C, B, A. Moving each one down
  // as it is made gives A, B, C, and GetWindow then walks them in creation order.
  auto w = FindQuiet(child);
  if (!w || !w->child()) return;
  auto p = FindQuiet(w->parent);
  if (!p) return;
  auto& list = p->children;
  list.erase(std::remove(list.begin(), list.end(), child), list.end());
  list.push_back(child);
}

}  // namespace zelq::user

using namespace zelq::user;

// ---------------------------------------------------------------- classes

ATOM RegisterClassA(const WNDCLASSA* c) {
  if (!c) return 0;
  // The plain structures are widened so that both kinds of registration share one path.
  WNDCLASSEXA e = Widen<WNDCLASSA, WNDCLASSEXA>(*c);
  return RegisterClassExA(&e);
}
ATOM RegisterClassW(const WNDCLASSW* c) {
  if (!c) return 0;
  WNDCLASSEXW e = Widen<WNDCLASSW, WNDCLASSEXW>(*c);
  return RegisterClassExW(&e);
}
ATOM RegisterClassExA(const WNDCLASSEXA* c) {
  if (!c) return 0;
  return RegisterEx(*c, false, ClassNameArgument(c->lpszClassName));
}
ATOM RegisterClassExW(const WNDCLASSEXW* c) {
  if (!c) return 0;
  return RegisterEx(*c, true, ClassNameArgument(c->lpszClassName));
}
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance) { return Unregister(ClassNameArgument(name), instance); }
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance) { return Unregister(ClassNameArgument(name), instance); }

// ---------------------------------------------------------------- creation

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateCore({exStyle, ClassNameArgument(className), FromAnsi(windowName), style, x, y, width, height, parent,
                     menu, instance, param});
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateCore({exStyle, ClassNameArgument(className), FromWide(windowName), style, x, y, width, height, parent,
                     menu, instance, param});
}

BOOL DestroyWindow(HWND handle) {
  auto w = Find(handle);
  if (!w) return FALSE;
  // Windows belong to the thread that made them, and the messages below have to run on that
  // thread.
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A handler that destroys the window again during its own destruction is told it worked, and the
  // outer call finishes the job.
  if (w->destroying) return TRUE;
  w->destroying = true;
  // The hook is only told: its answer is ignored, so it cannot stop the destruction.
  if (!t_cbtHooks.empty()) CallHookFrom(0, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(handle), 0);

  std::exception_ptr error;
  if (!w->child()) {
    // Owned windows go first, while their owner still exists. The loop runs over a copy of the
    // list, and windows that vanish on the way are skipped by the lookup.
    for (HWND other : TopLevelWindows()) {
      auto o = FindQuiet(other);
      if (o && o->owner == handle && !o->destroying) {
        try {
          DestroyWindow(other);
        } catch (...) {
          if (!error) error = std::current_exception();
        }
      }
    }
  }
  // Leave the screen first: activation, focus and capture move on.
  try {
    if (w->style & WS_VISIBLE) {
      if (w->child()) {
        if (auto p = FindQuiet(w->parent)) {
          // The parent has to repaint the area the child leaves uncovered.
          RECT area = w->rect;
          InvalidateInternal(*p, &area, true, true);
        }
      } else if (w->native) {
        CurrentBackend().Show(*w, false);
      }
      w->style &= ~WS_VISIBLE;
    }
    // These run handlers that may throw, hence the surrounding try: the window must still be taken
    // apart afterwards.
    CaptureLeaves(handle);
    FocusLeaves(handle);
    if (!w->child()) Deactivate(handle);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  // An open menu belonging to this window or one of its children is closed before its owner
  // disappears.
  if (w->queue->menuOwner && IsDescendant(handle, w->queue->menuOwner)) EndMenu();
  // Two walks: WM_DESTROY goes out parents first while the whole tree still exists, then Free
  // removes the windows from the children up.
  SendDestroy(handle, error);
  Free(handle, error);
  // Rethrown only once everything is gone, so a failing handler leaves no half-destroyed window
  // behind.
  if (error) std::rethrow_exception(error);
  return TRUE;
}

// Windows of other processes on the desktop count as well, though Find does not know them.
BOOL IsWindow(HWND handle) { return FindQuiet(handle) != nullptr || zelq::desktop::IsForeign(handle); }

BOOL IsChild(HWND parent, HWND window) { return parent != window && IsDescendant(parent, window); }

HWND GetParent(HWND handle) {
  auto w = Find(handle);
  if (!w) return nullptr;
  // For a top-level window this is the owner, whereas GetAncestor with GA_PARENT gives null for
  // it.
  return w->child() ? w->parent : w->owner;
}

HWND GetAncestor(HWND handle, UINT flags) {
  auto w = Find(handle);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->child() ? w->parent : nullptr;
    case GA_ROOT:
      return TopLevelOf(handle);
    case GA_ROOTOWNER: {
      auto top = TopLevelOf(w);
      while (top && top->owner) {
        auto o = FindQuiet(top->owner);
        // An owner that no longer exists ends the climb, and the last window found is the answer.
        if (!o) break;
        top = o;
      }
      return top ? top->handle : nullptr;
    }
  }
  return nullptr;
}

HWND GetWindow(HWND handle, UINT relation) {
  auto w = Find(handle);
  if (!w) return nullptr;
  // The front of the list is the topmost child, and GW_HWNDNEXT goes on from there to lower
  // siblings.
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->child() ? nullptr : w->owner;
  std::vector<HWND> siblings;
  if (w->child()) {
    auto p = FindQuiet(w->parent);
    if (!p) return nullptr;
    siblings = p->children;
  } else {
    siblings = TopLevelWindows();
  }
  if (siblings.empty()) return nullptr;
  // The window may have left the copied list's source in the meantime; next and previous then
  // answer null instead of stepping from the end.
  auto it = std::find(siblings.begin(), siblings.end(), handle);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == siblings.end() || it == siblings.begin() ? nullptr : *(it - 1);
  }
  return nullptr;
}

namespace {
// A null argument matches anything, while an empty title matches only windows without text. Class
// names ignore case, titles must be equal. This process's windows are tried from the top down
// before those of others.
HWND FindTop(const std::u16string* cls, const std::u16string* title) {
  for (HWND h : TopLevelWindows()) {
    auto w = FindQuiet(h);
    if (!w || w->destroying) continue;
    if (cls && !zelq::EqualsNoCase(w->cls->name, *cls)) continue;
    if (title && w->text != *title) continue;
    return h;
  }
  return zelq::desktop::FindForeign(cls, title);
}
}  // namespace

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  std::u16string c = ClassNameArgument(className), t = FromAnsi(windowName);
  // The caller's own pointer decides whether to filter, because a null name and an empty one both
  // convert to an empty string.
  return FindTop(className ? &c : nullptr, windowName ? &t : nullptr);
}
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::u16string c = ClassNameArgument(className), t = FromWide(windowName);
  return FindTop(className ? &c : nullptr, windowName ? &t : nullptr);
}

DWORD GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
  auto w = FindQuiet(handle);
  // Asked first when the handle is not ours, so a foreign window does not set the last error.
  if (DWORD thread = 0; !w && zelq::desktop::ForeignOwner(handle, processId, &thread)) return thread;
  // Repeated only for its side effect: an unknown handle sets the last error here.
  if (!w) w = Find(handle);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->threadId;
}

// ---------------------------------------------------------------- data

LONG_PTR GetWindowLongPtrA(HWND w, int i) { return GetLong(w, i); }
LONG_PTR GetWindowLongPtrW(HWND w, int i) { return GetLong(w, i); }
LONG_PTR SetWindowLongPtrA(HWND w, int i, LONG_PTR v) { return SetLong(w, i, v, sizeof(LONG_PTR), false); }
LONG_PTR SetWindowLongPtrW(HWND w, int i, LONG_PTR v) { return SetLong(w, i, v, sizeof(LONG_PTR), true); }
LONG GetWindowLongA(HWND w, int i) { return static_cast<LONG>(GetLong(w, i)); }
LONG GetWindowLongW(HWND w, int i) { return static_cast<LONG>(GetLong(w, i)); }
// The width makes SetLong store 4 of the extra bytes and leave those after them alone.
LONG SetWindowLongA(HWND w, int i, LONG v) { return static_cast<LONG>(SetLong(w, i, v, sizeof(LONG), false)); }
LONG SetWindowLongW(HWND w, int i, LONG v) { return static_cast<LONG>(SetLong(w, i, v, sizeof(LONG), true)); }

int GetDlgCtrlID(HWND handle) {
  auto w = Find(handle);
  return w && w->child() ? static_cast<int>(w->id) : 0;
}

BOOL SetWindowTextA(HWND w, LPCSTR text) {
  // A null text clears the title: the procedure gets a pointer to an empty string.
  return Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""), false) != 0;
}
BOOL SetWindowTextW(HWND w, LPCWSTR text) {
  return Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u""), true) != 0;
}
int GetWindowTextA(HWND w, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Emptied beforehand, so the buffer holds a terminated string even if the window does not exist
  // or its procedure writes nothing.
  buffer[0] = 0;
  return static_cast<int>(Send(w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer), false));
}
int GetWindowTextW(HWND w, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  return static_cast<int>(Send(w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer), true));
}
int GetWindowTextLengthA(HWND w) { return static_cast<int>(Send(w, WM_GETTEXTLENGTH, 0, 0, false)); }
int GetWindowTextLengthW(HWND w) { return static_cast<int>(Send(w, WM_GETTEXTLENGTH, 0, 0, true)); }

// ---------------------------------------------------------------- hooks

HHOOK SetWindowsHookExW(int type, HOOKPROC fn, HINSTANCE, DWORD threadId) {
  // Only CBT hooks on the calling thread are supported. A thread id of 0 is accepted, but the hook
  // still goes into this thread's list alone.
  if (type != WH_CBT || !fn || (threadId && threadId != GetCurrentThreadId())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The lists are per thread but the counter is shared, so it is advanced atomically and no two
  // threads get the same handle.
  HHOOK h = reinterpret_cast<HHOOK>(__atomic_fetch_add(&g_nextHook, 2, __ATOMIC_RELAXED));
  t_cbtHooks.push_back({h, fn});
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  // Only the calling thread's hooks are searched, so a hook has to be removed by the thread that
  // set it.
  for (auto it = t_cbtHooks.begin(); it != t_cbtHooks.end(); ++it)
    if (it->handle == hook) {
      t_cbtHooks.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  // The running hook is found by its handle, and the next older one is called. With three hooks,
  // the newest has i = 0 and passes on to index 1. The oldest, or a handle not in the list, gets
  // 0.
  for (size_t i = 0; i < t_cbtHooks.size(); ++i)
    if (t_cbtHooks[t_cbtHooks.size() - 1 - i].handle == hook) return CallHookFrom(i + 1, code, wParam, lParam);
  return 0;
}
