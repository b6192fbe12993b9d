/*
 * Runs the product replacement inside a small window program. RunInstaller registers the class,
 * makes a window, calls ReplaceMsiProduct ahead of its message loop and destroys the window;
 * WndProc answers that with the quit message that ends the loop. The resource ids tie the parts
 * together: Resources fills its tables under them, and the strings, icons, menu, accelerators and
 * About box are asked for by the same ids.
 */
#include "harlowin/HarlowinWindow.h"

#include "harlowin/harlowin.h"

namespace harlowin {
namespace {

// A plain square icon of one colour with a darker rim.
zelq::Image Icon(int size) {
  zelq::Image image{size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size, 0xFF2E7D32u)};
  // Each pass sets one pixel on each edge: with size 16 and i = 3 these are 3 (top), 243 (bottom),
  // 48 (left) and 63 (right).
  for (int i = 0; i < size; ++i) {
    image.pixels[i] = image.pixels[(size - 1) * size + i] = 0xFF1B5E20u;
    image.pixels[i * size] = image.pixels[i * size + size - 1] = 0xFF1B5E20u;
  }
  return image;
}

}  // namespace

zelq::ResourceTables Resources() {
  zelq::ResourceTables t;
  t.strings[IDS_APP_TITLE] = "Harlowin";
  // The same id serves the string, the menu and the accelerators, as each kind has its own table.
  t.strings[IDC_HARLOWIN] = "HARLOWIN";
  t.icons[IDI_HARLOWIN] = Icon(32);
  t.icons[IDI_SMALL] = Icon(16);
  t.menus[IDC_HARLOWIN] = {{{"&File", {{"E&xit", IDM_EXIT}}}, {"&Help", {{"&About ...", IDM_ABOUT}}}}};
  t.accelerators[IDC_HARLOWIN] = {{FALT, '?', static_cast<WORD>(IDM_ABOUT)}, {FALT, '/', static_cast<WORD>(IDM_ABOUT)}};
  t.dialogs[IDD_ABOUTBOX] = {"About Harlowin",
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                             22,
                             17,
                             230,
                             75,
                             {{"Static", "Harlowin Version 1.0", -1, WS_VISIBLE, 40, 10, 119, 8},
                              {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP, 195, 6, 30, 11}}};
  return t;
}

ATOM RegisterInstallerClass(HINSTANCE instance, LPCSTR className) {
  WNDCLASSEXA c{};
  c.cbSize = sizeof c;
  c.style = CS_HREDRAW | CS_VREDRAW;
  c.lpfnWndProc = WndProc;
  c.hInstance = instance;
  c.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_HARLOWIN));
  c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour is given in place of a brush as its index plus one, so that index 0 is not
  // taken for no brush.
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  c.lpszMenuName = MAKEINTRESOURCEA(IDC_HARLOWIN);
  c.lpszClassName = className;
  c.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_SMALL));
  return RegisterClassExA(&c);
}

int RunInstaller(HINSTANCE instance) {
  char title[100] = "", className[100] = "";
  LoadStringA(instance, IDS_APP_TITLE, title, sizeof title);
  LoadStringA(instance, IDC_HARLOWIN, className, sizeof className);
  // The result is not checked: without a class the creation below fails and the program ends with
  // 1.
  RegisterInstallerClass(instance, className);
  // Never shown: it only carries the message loop.
  HWND window = CreateWindowA(className, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                              nullptr, instance, nullptr);
  if (!window) return 1;

  std::string failure;
  bool started = ReplaceMsiProduct(&failure);
  // Shown before the window is destroyed, since a quit message already in the queue would close
  // the box at once.
  if (!started) MessageBoxA(nullptr, failure.c_str(), title, MB_OK | MB_ICONERROR);
  // This sends WM_DESTROY straight to WndProc, which posts the quit message; without it the loop
  // below would go on waiting.
  DestroyWindow(window);

  HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDC_HARLOWIN));
  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    if (!TranslateAcceleratorA(msg.hwnd, accelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return started ? static_cast<int>(msg.wParam) : 1;
}

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDM_ABOUT:
          DialogBoxParamA(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)),
                          MAKEINTRESOURCEA(IDD_ABOUTBOX), window, AboutDlgProc, 0);
          return 0;
        case IDM_EXIT:
          DestroyWindow(window);
          return 0;
        default:
          return DefWindowProcA(window, message, wParam, lParam);
      }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint validates the window's region; without it WM_PAINT would keep coming.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      // The template has no Cancel button; IDCANCEL comes from Esc or the caption's close box.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace harlowin
