// CWnd's message switch and the default handlers.
#include "mfc/app.h"
#include "mfc/menu.h"
#include "mfc/wnd.h"

namespace {
// Coordinates are signed, as they can lie left of or above the client area: a low word of 0xFFF6
// is -10, where LOWORD would give 65526.
CPoint PointOf(LPARAM lp) { return CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); }
UINT Repeat(LPARAM lp) { return LOWORD(lp); }
// The high word holds the scan code in its low byte and the key state bits above it; bit 15 is set
// on release.
UINT KeyFlags(LPARAM lp) { return HIWORD(lp); }
}  // namespace

// TRUE means the message was dealt with here, even if its handler only called Default; FALSE sends
// it to DefWindowProc from WindowProc. The result stays 0 unless a case sets it, so what Default
// answers inside a void handler is dropped.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_COMMAND:
      if (!OnCommand(wParam, lParam)) *result = Default();
      return TRUE;
    // OnNotify fills in the result itself when it handles the notification.
    case WM_NOTIFY:
      if (!OnNotify(wParam, lParam, result)) *result = Default();
      return TRUE;
    // An answer of -1 makes Windows destroy the window and fail its creation.
    case WM_CREATE:
      *result = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      return TRUE;
    // The object may have deleted itself in PostNcDestroy, so nothing of it may be used after this
    // call.
    case WM_NCDESTROY:
      OnNcDestroy();
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_PAINT:
      OnPaint();
      return TRUE;
    case WM_ERASEBKGND:
      *result = OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
      return TRUE;
    case WM_TIMER:
      OnTimer(wParam);
      return TRUE;
    case WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
      return TRUE;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam));
      return TRUE;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(static_cast<UINT>(wParam), PointOf(lParam));
      return TRUE;
    case WM_RBUTTONDOWN:
      OnRButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
      return TRUE;
    case WM_RBUTTONUP:
      OnRButtonUp(static_cast<UINT>(wParam), PointOf(lParam));
      return TRUE;
    case WM_MOUSEMOVE:
      OnMouseMove(static_cast<UINT>(wParam), PointOf(lParam));
      return TRUE;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam), Repeat(lParam), KeyFlags(lParam));
      return TRUE;
    case WM_KEYUP:
      OnKeyUp(static_cast<UINT>(wParam), Repeat(lParam), KeyFlags(lParam));
      return TRUE;
    case WM_SYSKEYDOWN:
      OnSysKeyDown(static_cast<UINT>(wParam), Repeat(lParam), KeyFlags(lParam));
      return TRUE;
    case WM_SYSKEYUP:
      OnSysKeyUp(static_cast<UINT>(wParam), Repeat(lParam), KeyFlags(lParam));
      return TRUE;
    case WM_CHAR:
      OnChar(static_cast<UINT>(wParam), Repeat(lParam), KeyFlags(lParam));
      return TRUE;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    // The handler may change the rectangle in place; TRUE tells Windows the message was processed.
    case WM_SIZING:
      OnSizing(static_cast<UINT>(wParam), reinterpret_cast<LPRECT>(lParam));
      *result = TRUE;
      return TRUE;
    // Positions are signed, for monitors left of or above the primary one; the sizes in WM_SIZE
    // are not.
    case WM_MOVE:
      OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return TRUE;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      return TRUE;
    // The other window can be null, which FromHandle passes on as null. The high word is nonzero
    // when this window is minimized.
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
      return TRUE;
    case WM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
      return TRUE;
    case WM_SETFOCUS:
      OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
      return TRUE;
    case WM_KILLFOCUS:
      OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
      return TRUE;
    case WM_QUERYDRAGICON:
      *result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
      return TRUE;
    // Windows uses the low four bits of wParam internally, so handlers must mask with 0xFFF0
    // before comparing with SC_ values.
    case WM_SYSCOMMAND:
      OnSysCommand(static_cast<UINT>(wParam), lParam);
      return TRUE;
    // The window gaining the capture is in lParam, whereas the focus messages carry theirs in
    // wParam.
    case WM_CAPTURECHANGED:
      OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
      return TRUE;
    case WM_QUERYENDSESSION:
      *result = OnQueryEndSession();
      return TRUE;
    case WM_DEVICECHANGE:
      *result = OnDeviceChange(static_cast<UINT>(wParam), static_cast<DWORD_PTR>(lParam));
      return TRUE;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam), HIWORD(lParam));
      return TRUE;
  }
  return FALSE;
}

// Like the other defaults below, it ignores its argument: Default takes the message from
// AfxWndProc's stack, so an override cannot pass changed values on through the base.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }

// The last message of a window. Default runs first, while m_hWnd still matches the current
// message; after Detach it would do nothing.
void CWnd::OnNcDestroy() {
  Default();
  HWND h = m_hWnd;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    // The main window going ends the application's message loop.
    app->m_pMainWnd = nullptr;
    // Quit is posted only while the application's loop runs; otherwise it would stay queued and
    // end a later loop on this thread.
    if (app->running_) PostQuitMessage(0);
  }
  // Only a window that Subclass took over gets its old procedure back, and this must happen while
  // h is still known.
  if (owned_ && h) ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  owned_ = false;
  // Must precede PostNcDestroy, which may delete the object: with no handle left, ~CWnd does not
  // destroy the window again.
  Detach();
  PostNcDestroy();
}

// For a window of a plain class this ends in DefWindowProc, which destroys it.
void CWnd::OnClose() { Default(); }
// An override must call BeginPaint, as CPaintDC does, or this default; otherwise the area stays
// invalid and WM_PAINT keeps coming.
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnSizing(UINT, LPRECT) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
