// The console program's application object: one instance at a time, the
// main dialog run modally as the program's main loop, the driver session
// ended afterwards.
#pragma once
#include "mfc/app.h"

class DorvelApp : public CWinApp {
 public:
  static constexpr char kRunOnceName[] = "ZELQFireWireDorvelRunOnceName";

  DorvelApp();
  // Gives the run-once name back (the program's object lives as long as
  // the process).
  ~DorvelApp() override;
  // Always FALSE: the program ends when it returns.
  BOOL InitInstance() override;

  // Brings the running console's window to the front; false when none.
  static bool RaiseRunningWindow();

 protected:
  // Runs the main dialog modally; the program's main loop. Programs and
  // tests may drive it.
  virtual void RunMainDialog();

 private:
  HANDLE runOnce_ = nullptr;
};
