// The class library's window: CWnd over a window handle, its message
// dispatch, command routing and the window device contexts.
//
// Message handling: CWnd::WindowProc hands every message to OnWndMsg, whose
// switch calls the virtual handler of the message (OnPaint, OnTimer,
// OnLButtonDown, ...) with the message's values taken apart. A class handles
// a message by overriding its handler; the base handlers do the default
// processing (Default()). WM_COMMAND goes to OnCommand, then OnCmdMsg, where
// a class answers its command ids, typically from a table:
//
//   BOOL MyDlg::OnCmdMsg(UINT id, UINT code) {
//     static const CommandEntry<MyDlg> kCommands[] = {{32773, 32773, 0, &MyDlg::OnExit}};
//     return DispatchCommand(this, kCommands, id, code) || CDialog::OnCmdMsg(id, code);
//   }
//
// The programs are ANSI builds: texts are Windows-1252.
#pragma once
#include <cstddef>

#include "mfc/gdi.h"
#include "mfc/string.h"
#include "windows.h"

class CMenu;
class CDataExchange;

// One command handler of a class: ids first..last, a notification code
// (0: menus, accelerators and button clicks), the member to call.
template <class T>
struct CommandEntry {
  UINT first;
  UINT last;
  UINT code;
  void (T::*handler)();
};

// Calls the handler of the first entry that matches; FALSE when none does.
template <class T, size_t N>
BOOL DispatchCommand(T* self, const CommandEntry<T> (&table)[N], UINT id, UINT code) {
  for (const auto& e : table)
    if (id >= e.first && id <= e.last && code == e.code) {
      (self->*e.handler)();
      return TRUE;
    }
  return FALSE;
}

class CWnd {
 public:
  CWnd();
  // Destroys a window still attached (a window must not outlive its object).
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object attached to the window on this thread, or a temporary one
  // that lives until the window is destroyed. Null for a null handle.
  static CWnd* FromHandle(HWND window);
  // Only an attached object; null otherwise.
  static CWnd* FromHandlePermanent(HWND window);
  // Attaches the object to an existing window (without taking its messages).
  BOOL Attach(HWND window);
  HWND Detach();

  // Creates the window with this object receiving its messages from the
  // first one on. The class name may be one of AfxRegisterWndClass.
  virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                        int height, HWND parent, HMENU menuOrId, LPVOID param = nullptr);
  virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  // Messages
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's own procedure (before this object took it over).
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Called for every message the application's or a modal loop takes from
  // the queue, before it is dispatched; TRUE when the message was handled.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // WM_COMMAND: OnCmdMsg with the id and the notification code (0 for menus
  // and accelerators); the default processing when nobody answers.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCmdMsg(UINT id, UINT code);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // After WM_NCDESTROY, when the object has let go of the window.
  virtual void PostNcDestroy();
  // The default processing of the message being handled.
  LRESULT Default();
  // The message being handled on this thread.
  static const MSG* GetCurrentMessage();

  // Data exchange between the window's controls and the object's members.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
  void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
  void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
  void ClientToScreen(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
  void ScreenToClient(LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
  }
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags);
  void SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text); }
  int GetWindowText(LPSTR buffer, int size) const { return ::GetWindowTextA(m_hWnd, buffer, size); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC fn = nullptr) { return ::SetTimer(m_hWnd, id, elapse, fn); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }
  int GetDlgItemText(int id, LPSTR buffer, int size) const {
    return static_cast<int>(::GetDlgItemTextA(m_hWnd, id, buffer, size));
  }
  // The menu bar, as a menu object owned by the window.
  CMenu* GetMenu() const;
  BOOL SetMenu(CMenu* menu);
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  HICON SetIcon(HICON icon, BOOL big);
  HICON GetIcon(BOOL big) const;
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
  BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const { return ::GetWindowPlacement(m_hWnd, placement); }
  static CWnd* FindWindow(LPCSTR className, LPCSTR windowName) {
    return FromHandle(::FindWindowA(className, windowName));
  }
  // The caption defaults to the application's name.
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  // A temporary device context over the client area; give it back with ReleaseDC.
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

 protected:
  // Takes the message apart and calls its handler; FALSE for messages
  // without one here (they get the default processing).
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // Handlers; each default does the default processing.
  virtual int OnCreate(LPCREATESTRUCT cs);
  virtual void OnDestroy();
  // Lets go of the window, then PostNcDestroy. Overrides call it last.
  virtual void OnNcDestroy();
  virtual void OnClose();
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual void OnTimer(UINT_PTR id);
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual void OnLButtonDblClk(UINT flags, CPoint point);
  virtual void OnRButtonDown(UINT flags, CPoint point);
  virtual void OnRButtonUp(UINT flags, CPoint point);
  virtual void OnMouseMove(UINT flags, CPoint point);
  // repeat: the repeat count; flags: lParam's high word (scan code, extended, ...).
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
  virtual void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnSysKeyUp(UINT key, UINT repeat, UINT flags);
  virtual void OnChar(UINT ch, UINT repeat, UINT flags);
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnSizing(UINT edge, LPRECT rect);
  virtual void OnMove(int x, int y);
  virtual void OnGetMinMaxInfo(MINMAXINFO* info);
  virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
  virtual void OnShowWindow(BOOL show, UINT status);
  virtual void OnSetFocus(CWnd* old);
  virtual void OnKillFocus(CWnd* next);
  virtual HCURSOR OnQueryDragIcon();
  virtual void OnSysCommand(UINT id, LPARAM lParam);
  virtual void OnCaptureChanged(CWnd* wnd);
  virtual BOOL OnQueryEndSession();
  virtual BOOL OnDeviceChange(UINT event, DWORD_PTR data);
  virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu);

  WNDPROC m_pfnSuper = nullptr;

 private:
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend struct AfxCreation;
  void Subclass(HWND window);
  bool owned_ = false;  // the object has the window's messages
};

// The procedure of every window a CWnd has taken over.
LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A window class with DefWindowProc, registered once per style; answers its name.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

// Painting a window: BeginPaint/EndPaint.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 private:
  HWND window_;
};

// Drawing in a window's client area outside WM_PAINT: GetDC/ReleaseDC.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  HWND window_;
};
