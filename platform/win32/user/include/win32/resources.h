// Resources of a program: strings, icons, cursors, bitmaps, menus,
// accelerators and dialog templates, registered as tables of ours
// (zelq/resources.h). Included by win32/user.h.
#pragma once
#include "win32/types.h"

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// The program's own module for NULL; resources of a module are what was
// registered for it.
HMODULE GetModuleHandleA(LPCSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);

// Copies at most size-1 characters and a NUL and answers the length copied;
// 0 when the string does not exist.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

// System icons and cursors, loaded with a NULL instance.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)

// Icons are shared: the same id gives the same handle; DestroyIcon of a
// loaded icon does nothing.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);
// Draws the icon at its own size with its transparency.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// A new bitmap (a 32-bit DIB section) with the registered pixels; the
// caller deletes it. NULL when the id is not registered.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// A new menu (the caller destroys it) and a new accelerator table.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
