// The driver setup program's application object: its start-up does the whole
// setup pass and ends the program.
#pragma once
#include <utility>

#include "mfc/app.h"
#include "pastrevo/SetupUi.h"

namespace pastrevo {

class CSetupZelqBus : public CWinApp {
 public:
  // The pause after each progress text; the program sleeps.
  explicit CSetupZelqBus(Pause pause = [](DWORD milliseconds) { Sleep(milliseconds); }) : pause_(std::move(pause)) {}

  // Runs the setup for the command line behind its progress dialog and
  // answers FALSE, so that the program ends.
  BOOL InitInstance() override;
  // 0 done, 1 a step failed, 2 another setup was running (DriverSetup.h).
  int ExitInstance() override { return exitCode_; }

 private:
  Pause pause_;
  int exitCode_ = 0;
};

}  // namespace pastrevo
