// CWinApp and the program's entry.
#include "mfc/app.h"

#include <memory>

#include "mfc/gdi.h"
#include "zelq/screenshot.h"

namespace {

CWinApp* g_app = nullptr;
// Null until AfxSetResourceHandle is called; AfxGetResourceHandle then answers the instance handle
// instead.
HINSTANCE g_resources = nullptr;

// The folder is cut before the extension, so a dot in a folder name does no harm. Only the last
// dot counts: C:\My.Dir\view.2.exe gives view.2.
std::string ProgramName() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  size_t slash = p.find_last_of("\\/");
  if (slash != std::string::npos) p = p.substr(slash + 1);
  size_t dot = p.rfind('.');
  if (dot != std::string::npos) p = p.substr(0, dot);
  return p;
}

}  // namespace

CWinApp::CWinApp(LPCSTR appName) {
  appName_ = appName ? appName : ProgramName();
  // Points into appName_, so any later change to that string must set this pointer again.
  m_pszAppName = appName_.c_str();
  m_hInstance = ::GetModuleHandleA(nullptr);
  m_lpCmdLine = commandLine_.data();
  g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return exitCode_; }

int CWinApp::Run() {
  running_ = true;
  // Clears running_ however Run is left, by an exception too.
  struct Stop {
    bool& running;
    ~Stop() { running = false; }
  } stop{running_};
  MSG msg;
  for (;;) {
    // PM_NOREMOVE leaves the message queued for GetMessage below. Idle work repeats with a rising
    // count until a message arrives or OnIdle answers FALSE; then GetMessage waits.
    for (LONG idle = 0; !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle); ++idle) {
    }
    if (!::GetMessageA(&msg, nullptr, 0, 0)) break;
    if (!PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  // WM_QUIT ended the loop, and its wParam is the value given to PostQuitMessage.
  exitCode_ = static_cast<int>(msg.wParam);
  return ExitInstance();
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return AfxPreTranslateMessage(msg, m_pMainWnd); }

// Temporary wrappers from FromHandle die here, so a pointer to one must not be kept from one
// message to the next. FALSE means one call per wait.
BOOL CWinApp::OnIdle(LONG) {
  CDC::DeleteTempMap();
  CGdiObject::DeleteTempMap();
  return FALSE;
}

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() {
  return g_app && g_app->m_hInstance ? g_app->m_hInstance : ::GetModuleHandleA(nullptr);
}
HINSTANCE AfxGetResourceHandle() { return g_resources ? g_resources : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE module) { g_resources = module; }
LPCSTR AfxGetAppName() { return g_app ? g_app->m_pszAppName : ""; }
void AfxEnableControlContainer() {}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  CWnd* main = AfxGetMainWnd();
  return ::MessageBoxA(main ? main->m_hWnd : nullptr, text, AfxGetAppName(), type);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  CWinApp* app = AfxGetApp();
  // The application object must be constructed before this runs, since its constructor sets g_app.
  if (!app) return -1;
  app->m_hInstance = instance ? instance : ::GetModuleHandleA(nullptr);
  app->commandLine_ = commandLine ? commandLine : "";
  // The assignment may have moved the string's buffer, so the pointer is taken afresh.
  app->m_lpCmdLine = app->commandLine_.data();
  app->m_nCmdShow = show;
  if (!app->InitInstance()) {
    if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->m_hWnd)) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

int AfxMain(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    std::string arg = argv[i];
    // Arguments with a space, and empty ones, are quoted to stay separate: a b, an empty one and c
    // become "a b" "" c.
    if (arg.find(' ') != std::string::npos || arg.empty())
      line += '"' + arg + '"';
    else
      line += arg;
  }
  return AfxWinMain(::GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
}

int AfxMainPictured(int argc, char** argv) {
  // Declared out here so that it lives until AfxMain returns.
  std::unique_ptr<zelq::ScreenshotRun> screenshot;
  if (std::string path = zelq::ScreenshotArgument(argc, argv); !path.empty())
    screenshot = std::make_unique<zelq::ScreenshotRun>(path, [] {
      // Looked up at each call, because the main window does not exist yet when the callback is
      // made.
      CWnd* main = AfxGetMainWnd();
      return main ? main->m_hWnd : nullptr;
    });
  return AfxMain(argc, argv);
}

BOOL AfxPreTranslateMessage(MSG* msg, CWnd* stop) {
  HWND stopWindow = stop ? stop->m_hWnd : nullptr;
  bool inside = false;
  for (HWND h = msg->hwnd; h;) {
    if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(msg)) return TRUE;
    if (h == stopWindow) {
      inside = true;
      break;
    }
    // Only child windows lead on to their parent; for an owned popup GetParent would answer the
    // owner.
    h = (::GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : nullptr;
  }
  // Messages for other windows (and for the thread) reach the stop window too.
  if (!inside && stop && stopWindow) return stop->PreTranslateMessage(msg);
  return FALSE;
}
