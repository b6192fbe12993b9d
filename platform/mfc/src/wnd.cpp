// CWnd: the handle maps, attaching and creating windows, the window procedure.
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "mfc/app.h"
#include "mfc/ddx.h"
#include "mfc/dialog.h"
#include "mfc/menu.h"
#include "window_internal.h"

namespace {

// One per thread. Permanent entries point to objects owned elsewhere, entered by Attach and
// removed by Detach; temporary entries own the wrappers FromHandle makes. A window attached on
// another thread is not found here.
struct WindowMap {
  std::unordered_map<HWND, CWnd*> permanent;
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
  static WindowMap& Current() {
    thread_local WindowMap map;
    return map;
  }
  ~WindowMap() {
    // Temporaries let go of their windows before they are freed.
    for (auto& t : temporary) t.second->m_hWnd = nullptr;
  }
};

thread_local CWnd* t_creating = nullptr;
// A stack, because a handler that sends a message re-enters AfxWndProc; the back is the innermost
// message.
thread_local std::vector<MSG> t_current;
thread_local HHOOK t_hook = nullptr;

// Sees each window of the thread come and go: the pending object takes the
// new window; a temporary object goes with its window.
LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  HWND h = reinterpret_cast<HWND>(wParam);
  // The pending object is cleared at the first window, so children created during that window's
  // WM_CREATE are not attached to the same object.
  if (code == HCBT_CREATEWND && t_creating) {
    CWnd* wnd = t_creating;
    t_creating = nullptr;
    AfxCreation::Take(wnd, h);
  } else if (code == HCBT_DESTROYWND) {
    auto& temps = WindowMap::Current().temporary;
    // Windows may reuse a handle value, so the wrapper must not outlive its window. Clearing
    // m_hWnd first makes ~CWnd skip its cleanup.
    if (auto it = temps.find(h); it != temps.end()) {
      it->second->m_hWnd = nullptr;
      temps.erase(it);
    }
  }
  return CallNextHookEx(t_hook, code, wParam, lParam);
}

void EnsureHook() {
  if (!t_hook) t_hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
}

}  // namespace

// Saving the previous pending object lets creations nest.
AfxCreation::AfxCreation(CWnd* wnd) : previous_(t_creating) {
  EnsureHook();
  t_creating = wnd;
}

// Also ends the wait when no window was made; otherwise the next unrelated window would be
// attached to this object.
AfxCreation::~AfxCreation() { t_creating = previous_; }

void AfxCreation::Take(CWnd* wnd, HWND window) { wnd->Subclass(window); }

// Attach comes first, so AfxWndProc finds the object from its first message on. owned_ tells
// OnNcDestroy to put the old procedure back.
void CWnd::Subclass(HWND window) {
  Attach(window);
  // AfxWndProc first; the class's own procedure does the default processing.
  m_pfnSuper =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  owned_ = true;
}

CWnd::CWnd() { EnsureHook(); }

// Destroys the window only if its handle is in the permanent map, so a temporary wrapper leaves
// its window alone. Derived parts are already gone here: messages sent during destruction reach
// CWnd's own handlers, and PostNcDestroy is CWnd's empty one.
CWnd::~CWnd() {
  if (m_hWnd && WindowMap::Current().permanent.count(m_hWnd)) {
    HWND h = m_hWnd;
    if (::IsWindow(h)) {
      try {
        ::DestroyWindow(h);
      } catch (...) {
        // A destructor cannot pass it on; the window is gone either way.
      }
    }
    Detach();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
  auto& map = WindowMap::Current().permanent;
  auto it = map.find(window);
  return it == map.end() ? nullptr : it->second;
}

// Answers the attached object, or else a wrapper that the map owns and that lasts until the window
// is destroyed. Callers must not delete it or keep it longer.
CWnd* CWnd::FromHandle(HWND window) {
  if (!window) return nullptr;
  if (CWnd* w = FromHandlePermanent(window)) return w;
  auto& slot = WindowMap::Current().temporary[window];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = window;
  }
  return slot.get();
}

// Refuses a null handle and an object that already has a window.
BOOL CWnd::Attach(HWND window) {
  if (!window || m_hWnd) return FALSE;
  m_hWnd = window;
  WindowMap::Current().permanent[window] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto& map = WindowMap::Current().permanent;
    // The entry is erased only if it is this object's, as a later Attach of the same window may
    // have replaced it.
    if (auto it = map.find(h); it != map.end() && it->second == this) map.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

// The hook sets m_hWnd while CreateWindowExA is still running, so handlers of the first messages
// can already use the object.
BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, LPVOID param) {
  if (m_hWnd) return FALSE;
  HWND h;
  {
    AfxCreation creation(this);
    h = ::CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menuOrId,
                          AfxGetInstanceHandle(), param);
  }
  if (!h) {
    // The object may have been attached before creation failed; a handle whose window is gone is
    // dropped.
    if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
    return FALSE;
  }
  return TRUE;
}

// Turns the rectangle into position and size: {10, 20, 110, 70} gives 100 by 50 at (10, 20). For a
// child window the menu argument carries the control id.
BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  LPVOID param) {
  return CreateEx(0, className ? className : AfxRegisterWndClass(0), windowName, style | WS_CHILD, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

// m_hWnd is cleared during the call, when WM_NCDESTROY reaches OnNcDestroy.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(window);
  if (!wnd) return ::DefWindowProcA(window, message, wParam, lParam);
  t_current.push_back({window, message, wParam, lParam, GetMessageTime(), {}});
  // Pops on a throw too, and touches only thread data, since the handler may have deleted the
  // window object.
  struct Pop {
    ~Pop() { t_current.pop_back(); }
  } pop;
  return wnd->WindowProc(message, wParam, lParam);
}

// The pointer holds only until the next message is pushed or popped.
const MSG* CWnd::GetCurrentMessage() { return t_current.empty() ? nullptr : &t_current.back(); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Repeats the message as it arrived, whatever the handler did to its arguments. Outside a message
// for this window it does nothing and answers 0.
LRESULT CWnd::Default() {
  const MSG* m = GetCurrentMessage();
  if (!m || m->hwnd != m_hWnd) return 0;
  // Copied because nested messages can move the stack's storage.
  MSG copy = *m;
  return DefWindowProc(copy.message, copy.wParam, copy.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// A nonzero lParam is the control that sent the command, with its notification code in the high
// word. An accelerator's high word is 1, so without a control the code is forced to 0: wParam
// 0x00018015 gives id 32789, code 0.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  // Menus and accelerators are commands alike (code 0).
  UINT code = lParam ? HIWORD(wParam) : 0;
  return OnCmdMsg(id, code);
}

BOOL CWnd::OnCmdMsg(UINT, UINT) { return FALSE; }

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

void CWnd::PostNcDestroy() {}

// DoDataExchange reports a rejected value by throwing CUserException; other exceptions pass
// through to the caller.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    // A value failed validation; the user was told and its control has the focus.
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

// Shifts the rectangle by the client origin's screen position: with the origin at (100, 50), {0,
// 0, 20, 10} becomes {100, 50, 120, 60}.
void CWnd::ClientToScreen(LPRECT rect) const {
  POINT o{0, 0};
  ::ClientToScreen(m_hWnd, &o);
  ::OffsetRect(rect, o.x, o.y);
}

void CWnd::ScreenToClient(LPRECT rect) const {
  POINT o{0, 0};
  ::ClientToScreen(m_hWnd, &o);
  ::OffsetRect(rect, -o.x, -o.y);
}

// A null insertAfter equals HWND_TOP, unless the flags include SWP_NOZORDER.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags) {
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, width, height, flags);
}

void CWnd::GetWindowText(CString& text) const {
  int n = GetWindowTextLength();
  // One extra byte for the terminator; assigning from c_str() later drops unused zeros.
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  ::GetWindowTextA(m_hWnd, buffer.data(), n + 1);
  text = buffer.c_str();
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

BOOL CWnd::SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }

HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(
      ::SendMessageA(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const {
  return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

// The name is built from the arguments, so equal arguments share one class, registered on first
// use. The strings are held in a static map, which keeps the returned pointer valid for later
// calls.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex lock;
  static std::unordered_map<std::string, std::unique_ptr<std::string>> names;
  char name[96];
  std::snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                static_cast<void*>(background), static_cast<void*>(icon));
  std::lock_guard<std::mutex> g(lock);
  auto& slot = names[name];
  if (!slot) {
    slot = std::make_unique<std::string>(name);
    WNDCLASSA c{};
    c.style = classStyle;
    c.lpfnWndProc = ::DefWindowProcA;
    c.hInstance = AfxGetInstanceHandle();
    c.hCursor = cursor;
    c.hbrBackground = background;
    c.hIcon = icon;
    c.lpszClassName = slot->c_str();
    ::RegisterClassA(&c);
  }
  return slot->c_str();
}

CPaintDC::CPaintDC(CWnd* wnd) : window_(wnd->m_hWnd) { Attach(::BeginPaint(window_, &m_ps)); }

// Detaches first, so the base class no longer holds the DC that EndPaint gives back.
CPaintDC::~CPaintDC() {
  Detach();
  ::EndPaint(window_, &m_ps);
}

// A null window gives the DC of the whole screen.
CClientDC::CClientDC(CWnd* wnd) : window_(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(window_)); }

CClientDC::~CClientDC() { ::ReleaseDC(window_, Detach()); }
