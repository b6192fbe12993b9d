#include "qvdacnsl.h"

#include <memory>

#include "qvdacnslDlg.h"

int32_t RunSetupProgram(const SetupCommandLine& line) {
  int32_t result = kSetupNotRun;
  if (HWND running = ::FindWindowA(nullptr, kSetupWindowTitle)) {
    ::SetForegroundWindow(running);
  } else {
    CWinApp* app = AfxGetApp();
    try {
      auto dialog = std::make_unique<CqvdacnslDlg>();
      if (app) app->m_pMainWnd = dialog.get();
      result = static_cast<int32_t>(dialog->DoModal());
      if (app) app->m_pMainWnd = nullptr;
      try {
        dialog.reset();
      } catch (...) {
        // The result is decided; a failing teardown does not change it.
      }
    } catch (...) {
      // The broadcast's -1 is the report: the dialog could not be built or run.
      if (app) app->m_pMainWnd = nullptr;
    }
  }
  if (line.message != 0)
    ::PostMessageA(HWND_BROADCAST, line.message, static_cast<WPARAM>(static_cast<INT_PTR>(result)), line.lParam);
  return result;
}

BOOL Cqvdacnsl::InitInstance() {
  AfxEnableControlContainer();
  RunSetupProgram(SetupCommandLine::Parse(m_lpCmdLine ? m_lpCmdLine : ""));
  return FALSE;
}
