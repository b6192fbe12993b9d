#include "DorvelApp.h"

#include "DorvelDlg.h"
#include "DriverSession.h"
#include "ErrorBoxes.h"

namespace {

constexpr char kSourceFile[] = ".\\Dorvel";

}  // namespace

DorvelApp::DorvelApp() : CWinApp("Tavelorn") {}

bool DorvelApp::RaiseRunningWindow() {
  // The title carries the interface's name once it runs; the class is ours.
  HWND running = ::FindWindowA(DorvelDlg::kClassName, nullptr);
  if (!running) running = ::FindWindowA(nullptr, DorvelDlg::kTitle);
  if (!running) return false;
  ::SetForegroundWindow(running);
  return true;
}

BOOL DorvelApp::InitInstance() {
  CWinApp::InitInstance();
  // Kept open for the life of the process.
  HANDLE runOnce = ::CreateMutexA(nullptr, FALSE, kRunOnceName);
  if (runOnce && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    RaiseRunningWindow();
    return FALSE;
  }
  RunShowingFailures(kSourceFile, 51, [&] { RunMainDialog(); });
  RunShowingFailures(kSourceFile, 55, [&] { EndApiSession(); });
  return FALSE;
}

void DorvelApp::RunMainDialog() {
  DorvelDlg dlg;
  m_pMainWnd = &dlg;
  struct Forget {
    CWinApp& app;
    ~Forget() { app.m_pMainWnd = nullptr; }
  } forget{*this};
  dlg.DoModal();
  if (dlg.InitFailure()) std::rethrow_exception(dlg.InitFailure());
}
