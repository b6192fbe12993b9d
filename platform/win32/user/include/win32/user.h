// Windows and messages: window classes and procedures, the message queue of
// each thread, timers, painting, mouse and keyboard input, focus, capture and
// activation, window geometry.
//
// The programs are ANSI builds: the A forms take Windows-1252 text and the
// names without A/W (at the end) call them.
//
// Window state belongs to the thread that created the window: call these on
// that thread. PostMessage, PostThreadMessage, SendMessage (which hands the
// message to the owning thread and waits), IsWindow and the lookups
// (FindWindow, GetWindowThreadProcessId) may be called from any thread.
#pragma once
#include "win32/gdi.h"
#include "win32/keys.h"
#include "win32/messages.h"
#include "win32/types.h"

struct HWND__;
typedef HWND__* HWND;
struct HMENU__;
typedef HMENU__* HMENU;
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HHOOK__;
typedef HHOOK__* HHOOK;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM, LPARAM);

#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#define MAKELPARAM(lo, hi) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#define MAKELRESULT(lo, hi) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(lo, hi))))
// Signed client coordinates packed in a mouse message's lParam.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(HIWORD(lp))))

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

// ---------------------------------------------------------------- classes

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_NOCLOSE 0x0200
#define CS_GLOBALCLASS 0x4000

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW;
typedef struct tagWNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA;
typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW;

// Class names compare without case. A class is looked up among the classes of
// the window's module, then the global ones, then the system's (standard
// controls, dialogs, menus). Returns the class atom, 0 on failure
// (ERROR_CLASS_ALREADY_EXISTS when the module has it already).
ATOM RegisterClassA(const WNDCLASSA* cls);
ATOM RegisterClassW(const WNDCLASSW* cls);
ATOM RegisterClassExA(const WNDCLASSEXA* cls);
ATOM RegisterClassExW(const WNDCLASSEXW* cls);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance);

// ---------------------------------------------------------------- windows

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_NOACTIVATE 0x08000000L

#define CW_USEDEFAULT (static_cast<int>(0x80000000))

typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;
typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// A child window (WS_CHILD) takes `menu` as its control id; a top-level
// window takes it as its menu bar and `parent` as its owner. Sends
// WM_NCCREATE, WM_CREATE (-1 fails the creation), WM_SIZE and WM_MOVE, and
// shows the window when WS_VISIBLE is given. NULL on failure.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
#define CreateWindowA(cls, name, style, x, y, w, h, parent, menu, inst, param) \
  CreateWindowExA(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
#define CreateWindowW(cls, name, style, x, y, w, h, parent, menu, inst, param) \
  CreateWindowExW(0, cls, name, style, x, y, w, h, parent, menu, inst, param)

// Destroys owned windows first, then sends WM_DESTROY to the window and its
// children (parents first) and WM_NCDESTROY (children first). Timers, capture,
// focus and activation leave the window; its menu bar is destroyed with it.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsChild(HWND parent, HWND window);
HWND GetParent(HWND window);  // a child's parent, a top-level window's owner
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
HWND GetAncestor(HWND window, UINT flags);
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
HWND GetWindow(HWND window, UINT relation);
// Top-level windows of this process by class and/or exact title (either may be NULL).
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
// Nonnegative indexes address the class's window extra bytes.
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG GetWindowLongA(HWND window, int index);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG SetWindowLongW(HWND window, int index, LONG value);
int GetDlgCtrlID(HWND window);

// Text: sends WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH.
BOOL SetWindowTextA(HWND window, LPCSTR text);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);
int GetWindowTextW(HWND window, LPWSTR buffer, int size);
int GetWindowTextLengthA(HWND window);
int GetWindowTextLengthW(HWND window);

// ---------------------------------------------------------------- geometry

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200

#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
// Posting to it reaches every top-level window.
#define HWND_BROADCAST (reinterpret_cast<HWND>(0xFFFF))

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

typedef struct tagWINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
} WINDOWPLACEMENT;

// Returns whether the window was visible before. Showing or hiding sends
// WM_SHOWWINDOW only when visibility really changes. A minimised window sits
// at (-32000, -32000) until restored.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);  // the window and all its parents
BOOL IsIconic(HWND window);
// Sizes of top-level windows with a sizing frame or a caption are limited by
// what WM_GETMINMAXINFO answers, here as when the user drags the frame.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND window);
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
// Screen coordinates.
BOOL GetWindowRect(HWND window, LPRECT rect);
// (0, 0, width, height) of the client area.
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// The window rectangle that has the given client rectangle.
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
HWND WindowFromPoint(POINT screenPoint);

// Rectangle helpers.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT to, const RECT* from);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXDRAG 68
#define SM_CYDRAG 69
int GetSystemMetrics(int index);

// ---------------------------------------------------------------- messages

// Posted messages are retrieved first, then input, then WM_QUIT, then
// WM_PAINT for a window with an invalid area (parents before children), then
// WM_TIMER. Messages sent from another thread are handled inside these calls.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT flags);
BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT flags);
// Posts WM_CHAR (WM_SYSCHAR with Alt) for a key-down that makes a character.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL WaitMessage();
DWORD GetMessageTime();
DWORD GetMessagePos();  // screen point of the last retrieved message, x low, y high

// ---------------------------------------------------------------- timers

#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF
// With a window, the id is the caller's and setting it again restarts that
// timer. At most one WM_TIMER per timer is pending; it comes after every
// other message. Times follow GetTickCount, also when a test drives it.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC fn);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---------------------------------------------------------------- painting

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Windows draw into the surface of their top-level window (see zelq/display.h).
// The invalid area is a region. Invalidating a window also invalidates the
// children it covers unless it has WS_CLIPCHILDREN: a parent paints over the
// children it does not clip, and they are painted after it.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL ValidateRgn(HWND window, HRGN region);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Copies the invalid area (client coordinates) into the region; answers its kind.
int GetUpdateRgn(HWND window, HRGN region, BOOL erase);
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
// Invalidates or validates the rectangle or region (client coordinates;
// both null: the whole client area); RDW_UPDATENOW paints at once.
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
// Sends WM_PAINT at once when the window has an invalid area.
BOOL UpdateWindow(HWND window);
// The DC draws the invalid part of the client area; EndPaint shows it.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A DC over the visible client area; ReleaseDC shows what was drawn.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// ---------------------------------------------------------------- input

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// The key state as of the last message this thread took from its queue:
// high bit down, low bit toggled.
SHORT GetKeyState(int virtualKey);
// The key state now; the high bit set while the key is down.
SHORT GetAsyncKeyState(int virtualKey);
// The key's name from a key message's lParam (scan code and extended bit).
int GetKeyNameTextA(LONG lParam, LPSTR buffer, int size);
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2
UINT MapVirtualKeyA(UINT code, UINT mapType);

// Double-clicks: a second press of the same button on a window whose class has
// CS_DBLCLKS, within this time (ms) and within SM_CXDOUBLECLK x SM_CYDOUBLECLK.
UINT GetDoubleClickTime();

// Capture routes every mouse message to the window, also outside it.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
// Among the windows of this process.
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
BOOL EnableWindow(HWND window, BOOL enable);  // returns whether it was disabled
BOOL IsWindowEnabled(HWND window);

BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
// A display counter: the pointer shows while it is 0 or more.
int ShowCursor(BOOL show);

// ---------------------------------------------------------------- hooks

#define WH_CBT 5
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
// Thread hooks only (threadId is the calling thread's). A CBT hook sees a
// window right after it exists, before WM_NCCREATE (nonzero fails the
// creation), and when it is about to be destroyed.
HHOOK SetWindowsHookExW(int type, HOOKPROC fn, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
typedef struct tagCBT_CREATEWNDW {
  CREATESTRUCTW* lpcs;
  HWND hwndInsertAfter;
} CBT_CREATEWNDW;

#include "win32/dialogs.h"
#include "win32/menus.h"
#include "win32/resources.h"

// The ANSI names.
typedef WNDCLASSA WNDCLASS;
typedef WNDCLASSEXA WNDCLASSEX;
typedef CREATESTRUCTA CREATESTRUCT;
typedef LPCREATESTRUCTA LPCREATESTRUCT;
inline ATOM RegisterClass(const WNDCLASSA* c) { return RegisterClassA(c); }
inline ATOM RegisterClassEx(const WNDCLASSEXA* c) { return RegisterClassExA(c); }
inline BOOL UnregisterClass(LPCSTR name, HINSTANCE instance) { return UnregisterClassA(name, instance); }
inline HWND CreateWindowEx(DWORD exStyle, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w, int h, HWND parent,
                           HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExA(exStyle, cls, name, style, x, y, w, h, parent, menu, instance, param);
}
inline LRESULT DefWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
inline LRESULT CallWindowProc(WNDPROC f, HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return CallWindowProcA(f, w, m, wp, lp);
}
inline HWND FindWindow(LPCSTR cls, LPCSTR name) { return FindWindowA(cls, name); }
inline LONG_PTR GetWindowLongPtr(HWND w, int i) { return GetWindowLongPtrA(w, i); }
inline LONG_PTR SetWindowLongPtr(HWND w, int i, LONG_PTR v) { return SetWindowLongPtrA(w, i, v); }
inline LONG GetWindowLong(HWND w, int i) { return GetWindowLongA(w, i); }
inline LONG SetWindowLong(HWND w, int i, LONG v) { return SetWindowLongA(w, i, v); }
inline BOOL SetWindowText(HWND w, LPCSTR t) { return SetWindowTextA(w, t); }
inline int GetWindowText(HWND w, LPSTR b, int n) { return GetWindowTextA(w, b, n); }
inline int GetWindowTextLength(HWND w) { return GetWindowTextLengthA(w); }
inline BOOL GetMessage(LPMSG m, HWND w, UINT a, UINT b) { return GetMessageA(m, w, a, b); }
inline BOOL PeekMessage(LPMSG m, HWND w, UINT a, UINT b, UINT f) { return PeekMessageA(m, w, a, b, f); }
inline LRESULT DispatchMessage(const MSG* m) { return DispatchMessageA(m); }
inline BOOL PostMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) { return PostMessageA(w, m, wp, lp); }
inline BOOL PostThreadMessage(DWORD t, UINT m, WPARAM wp, LPARAM lp) { return PostThreadMessageA(t, m, wp, lp); }
inline LRESULT SendMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SendMessageA(w, m, wp, lp); }
inline int GetKeyNameText(LONG lp, LPSTR b, int n) { return GetKeyNameTextA(lp, b, n); }
inline UINT MapVirtualKey(UINT code, UINT type) { return MapVirtualKeyA(code, type); }
inline HHOOK SetWindowsHookEx(int type, HOOKPROC fn, HINSTANCE m, DWORD t) { return SetWindowsHookExW(type, fn, m, t); }
inline HWND CreateDialogParam(HINSTANCE i, LPCSTR t, HWND p, DLGPROC f, LPARAM l) {
  return CreateDialogParamA(i, t, p, f, l);
}
inline INT_PTR DialogBoxParam(HINSTANCE i, LPCSTR t, HWND p, DLGPROC f, LPARAM l) {
  return DialogBoxParamA(i, t, p, f, l);
}
#define DialogBox(instance, name, parent, fn) DialogBoxParamA(instance, name, parent, fn, 0)
#define CreateDialog(instance, name, parent, fn) CreateDialogParamA(instance, name, parent, fn, 0)
inline BOOL IsDialogMessage(HWND d, LPMSG m) { return IsDialogMessageA(d, m); }
inline LRESULT DefDlgProc(HWND d, UINT m, WPARAM wp, LPARAM lp) { return DefDlgProcA(d, m, wp, lp); }
inline BOOL SetDlgItemText(HWND d, int id, LPCSTR t) { return SetDlgItemTextA(d, id, t); }
inline UINT GetDlgItemText(HWND d, int id, LPSTR b, int n) { return GetDlgItemTextA(d, id, b, n); }
inline LRESULT SendDlgItemMessage(HWND d, int id, UINT m, WPARAM wp, LPARAM lp) {
  return SendDlgItemMessageA(d, id, m, wp, lp);
}
inline int MessageBox(HWND o, LPCSTR text, LPCSTR caption, UINT type) { return MessageBoxA(o, text, caption, type); }
inline BOOL AppendMenu(HMENU m, UINT f, UINT_PTR id, LPCSTR t) { return AppendMenuA(m, f, id, t); }
inline BOOL InsertMenu(HMENU m, UINT p, UINT f, UINT_PTR id, LPCSTR t) { return InsertMenuA(m, p, f, id, t); }
inline int GetMenuString(HMENU m, UINT i, LPSTR b, int n, UINT f) { return GetMenuStringA(m, i, b, n, f); }
inline HACCEL CreateAcceleratorTable(LPACCEL e, int n) { return CreateAcceleratorTableA(e, n); }
inline int TranslateAccelerator(HWND w, HACCEL t, LPMSG m) { return TranslateAcceleratorA(w, t, m); }
inline HMODULE GetModuleHandle(LPCSTR name) { return GetModuleHandleA(name); }
inline int LoadString(HINSTANCE i, UINT id, LPSTR b, int n) { return LoadStringA(i, id, b, n); }
inline HICON LoadIcon(HINSTANCE i, LPCSTR n) { return LoadIconA(i, n); }
inline HCURSOR LoadCursor(HINSTANCE i, LPCSTR n) { return LoadCursorA(i, n); }
inline HBITMAP LoadBitmap(HINSTANCE i, LPCSTR n) { return LoadBitmapA(i, n); }
inline HMENU LoadMenu(HINSTANCE i, LPCSTR n) { return LoadMenuA(i, n); }
inline HACCEL LoadAccelerators(HINSTANCE i, LPCSTR n) { return LoadAcceleratorsA(i, n); }
