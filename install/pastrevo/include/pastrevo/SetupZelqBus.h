// The driver setup program's application object: its start-up does the whole
// setup pass and ends the program.
#pragma once
#include "mfc/app.h"

namespace pastrevo {

class CSetupZelqBus : public CWinApp {
 public:
  // Runs the setup for the command line behind its progress dialog and
  // answers FALSE, so that the program ends.
  BOOL InitInstance() override;
  // 0 done, 1 a step failed, 2 another setup was running (DriverSetup.h).
  int ExitInstance() override { return exitCode_; }

 private:
  int exitCode_ = 0;
};

}  // namespace pastrevo
