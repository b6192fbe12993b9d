/*
 * Lets one copy of the program run at a time, detected by a named mutex; a second copy brings the
 * first one's window forward and ends. InitInstance returns FALSE on both paths, since the modal
 * dialog has already run by then and MFC's own message loop isn't needed.
 */
#include "DorvelApp.h"

#include "DorvelDlg.h"
#include "DriverSession.h"
#include "ErrorBoxes.h"

namespace {

constexpr char kSourceFile[] = ".\\Dorvel";
// The lines the start-up's failure records carry.
constexpr int32_t kRunLine = 51;
constexpr int32_t kEndSessionLine = 55;

}  // namespace

DorvelApp::DorvelApp() : CWinApp("Tavelorn") {}

DorvelApp::~DorvelApp() {
  if (runOnce_) ::CloseHandle(runOnce_);
}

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
  HANDLE runOnce = ::CreateMutexA(nullptr, FALSE, kRunOnceName);
  // A mutex that could not be created counts as no other copy, so the program still starts.
  const bool running = runOnce && ::GetLastError() == ERROR_ALREADY_EXISTS;
  if (runOnce_) ::CloseHandle(runOnce_);
  runOnce_ = runOnce;
  if (running) {
    RaiseRunningWindow();
    return FALSE;
  }
  RunShowingFailures(kSourceFile, kRunLine, [&] { RunMainDialog(); });
  RunShowingFailures(kSourceFile, kEndSessionLine, [&] { EndApiSession(); });
  return FALSE;
}

void DorvelApp::RunMainDialog() {
  DorvelDlg dlg;
  m_pMainWnd = &dlg;
  // Declared after dlg and so destroyed before it, also on an exception: m_pMainWnd never points
  // to a dead dialog.
  struct Forget {
    CWinApp& app;
    ~Forget() { app.m_pMainWnd = nullptr; }
  } forget{*this};
  dlg.DoModal();
  if (dlg.InitFailure()) std::rethrow_exception(dlg.InitFailure());
}
