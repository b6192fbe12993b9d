// What the programs of the machine share through the desktop: registered
// window messages, device-interface notifications, and synthesized
// keystrokes. Included by windows.h.
//
// Windows of other processes: FindWindow, IsWindow, PostMessage,
// HWND_BROADCAST, SetForegroundWindow and GetWindowThreadProcessId (win32/user.h)
// reach the top-level windows of every program of ours on the machine.
// Messages posted to another process carry their parameters as numbers;
// messages whose parameters point at data (WM_SETTEXT, WM_COPYDATA, ...)
// cannot be posted there (ERROR_MESSAGE_SYNC_ONLY).
#pragma once
#include "win32/guid.h"
#include "win32/registered_messages.h"
#include "win32/user.h"

inline UINT RegisterWindowMessage(LPCSTR name) { return RegisterWindowMessageA(name); }

// ---------------------------------------------------------------- device changes

// WM_DEVICECHANGE events (wParam); lParam points at a DEV_BROADCAST_HDR.
#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEQUERYREMOVE 0x8001
#define DBT_DEVICEREMOVECOMPLETE 0x8004

#define DBT_DEVTYP_OEM 0x00000000
#define DBT_DEVTYP_VOLUME 0x00000002
#define DBT_DEVTYP_PORT 0x00000003
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005
#define DBT_DEVTYP_HANDLE 0x00000006

typedef struct _DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
} DEV_BROADCAST_HDR, *PDEV_BROADCAST_HDR;

// The name runs on past the record's end; dbcc_size counts it and its NUL.
typedef struct _DEV_BROADCAST_DEVICEINTERFACE_A {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  char dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_A, *PDEV_BROADCAST_DEVICEINTERFACE_A;
typedef struct _DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_W, *PDEV_BROADCAST_DEVICEINTERFACE_W;
typedef DEV_BROADCAST_DEVICEINTERFACE_A DEV_BROADCAST_DEVICEINTERFACE;
typedef PDEV_BROADCAST_DEVICEINTERFACE_A PDEV_BROADCAST_DEVICEINTERFACE;

struct HDEVNOTIFY__;
typedef HDEVNOTIFY__* HDEVNOTIFY;

#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004

// The window hears WM_DEVICECHANGE (sent, on its thread) when an interface of
// the filter's class arrives or goes (any class with
// DEVICE_NOTIFY_ALL_INTERFACE_CLASSES). The filter is a device-interface
// record (size at least the record's without the name). The A form delivers
// DEV_BROADCAST_DEVICEINTERFACE_A records, the W form the W ones. NULL with
// ERROR_INVALID_PARAMETER for another filter, ERROR_INVALID_WINDOW_HANDLE for
// a window not of this process.
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags);
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
inline HDEVNOTIFY RegisterDeviceNotification(HANDLE r, LPVOID f, DWORD flags) {
  return RegisterDeviceNotificationA(r, f, flags);
}
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

// ---------------------------------------------------------------- synthesized input

#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1
#define INPUT_HARDWARE 2

#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_UNICODE 0x0004
#define KEYEVENTF_SCANCODE 0x0008

typedef struct tagKEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
} KEYBDINPUT, *PKEYBDINPUT;
typedef struct tagMOUSEINPUT {
  LONG dx;
  LONG dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
} MOUSEINPUT, *PMOUSEINPUT;
typedef struct tagHARDWAREINPUT {
  DWORD uMsg;
  WORD wParamL;
  WORD wParamH;
} HARDWAREINPUT, *PHARDWAREINPUT;
typedef struct tagINPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  };
} INPUT, *PINPUT, *LPINPUT;

// Keystrokes as if typed: to the X server through XTest where our windows
// are on an X display (it sends them to the window that has its focus),
// otherwise to the foreground window of our desktop, in whichever process it
// is. The key message's scan code is wScan (with KEYEVENTF_SCANCODE the key is
// found from it; a zero wScan takes the key's own). Answers how many inputs
// went in; keyboard inputs only (ERROR_NOT_SUPPORTED at the first other).
UINT SendInput(UINT count, LPINPUT inputs, int size);
// One keystroke; a zero scan code takes the key's own.
void keybd_event(BYTE virtualKey, BYTE scan, DWORD flags, ULONG_PTR extraInfo);
