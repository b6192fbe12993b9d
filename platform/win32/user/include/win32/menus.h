// Menus, menu bars, popup menus and keyboard accelerators. Included by
// win32/user.h.
#pragma once
#include "win32/types.h"

#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_STRING 0x00000000L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L

HMENU CreateMenu();       // a menu bar
HMENU CreatePopupMenu();  // a popup (drop-down, context or submenu)
// Destroys the menu and its submenus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// MF_POPUP: idOrPopup is the submenu, which the menu then owns. Text is UTF-8
// in the A form; "\t" separates the shortcut text shown at the right.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
// By command (searching submenus) or by position (MF_BYPOSITION). DeleteMenu
// destroys an item's submenu, RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
// Both answer the previous state (MF_CHECKED / MF_GRAYED|MF_DISABLED), or
// (DWORD)-1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);              // -1 for a bad handle
UINT GetMenuItemID(HMENU menu, int position);  // (UINT)-1 for a submenu or none
HMENU GetSubMenu(HMENU menu, int position);
// Copies at most size-1 characters and a NUL; with size 0 answers the length.
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);

// The menu bar of a top-level window, drawn in its frame. Setting one changes
// the client area's size (WM_SIZE).
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

// Shows the popup at (x, y) on the screen and runs a modal loop until an item
// is chosen or the menu is dismissed (click outside, Escape). With
// TPM_RETURNCMD answers the chosen command, 0 when dismissed; otherwise posts
// WM_COMMAND for the choice to the window and answers nonzero. Without
// TPM_NONOTIFY the window first gets WM_INITMENUPOPUP.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window, const RECT* reservedRect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND window, LPTPMPARAMS params);
// Closes the menu being tracked on this thread.
BOOL EndMenu();

// Accelerators
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
  BYTE fVirt;  // FVIRTKEY: key is a virtual key; else a character code
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;

struct HACCEL__;
typedef HACCEL__* HACCEL;

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// For a key-down (or a character) that matches an entry with exactly its
// Shift, Ctrl and Alt state, sends WM_COMMAND (code 1, the command) to the
// window and answers TRUE.
int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);
int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg);
