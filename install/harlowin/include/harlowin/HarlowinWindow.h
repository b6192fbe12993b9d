// The USB MIDI installer's plain Windows program: a window class, a hidden
// window, the product replacement, the message loop.
#pragma once
#include "windows.h"
#include "zelq/resources.h"

namespace harlowin {

// Resource ids.
inline constexpr UINT IDD_ABOUTBOX = 103;
inline constexpr UINT IDS_APP_TITLE = 103;
inline constexpr UINT IDM_ABOUT = 104;
inline constexpr UINT IDM_EXIT = 105;
inline constexpr UINT IDI_HARLOWIN = 107;
inline constexpr UINT IDI_SMALL = 108;
inline constexpr UINT IDC_HARLOWIN = 109;  // window class name, menu and accelerators

// The program's strings, icons, menu, accelerators and About box.
zelq::ResourceTables Resources();

// Registers the window class named `className`.
ATOM RegisterInstallerClass(HINSTANCE instance, LPCSTR className);

// The whole program: the hidden window, the replacement, the message loop.
// Answers 0 once the installation has started, 1 when no window could be
// made or the installation could not be started.
int RunInstaller(HINSTANCE instance);

// The window's procedure: destroy posts the quit message, painting only
// validates, IDM_ABOUT shows the About box, IDM_EXIT destroys the window.
LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The About box: OK and Cancel close it.
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace harlowin
