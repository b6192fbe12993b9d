// The pedal service's application: one copy per machine, its hidden window
// as the main window.
#pragma once
#include "mfc/afxwin.h"

inline constexpr char kPedalMutexName[] = "AUTOLAUNCH_MUTEX";

class QVDAKeysApp : public CWinApp {
 public:
  QVDAKeysApp() : CWinApp("Nembrosa") {}

  // FALSE (the program ends) when another copy runs or the window cannot be
  // created.
  BOOL InitInstance() override;
  // Lets go of the single-instance mutex; exit code 0.
  int ExitInstance() override;

 private:
  HANDLE mutex_ = nullptr;
};
