// The audio setup program's application: reads its command line, makes
// sure only one setup window runs, shows the main dialog and posts the
// dialog's result as the broadcast message the caller chose.
#pragma once
#include <cstdint>

#include "SetupCommandLine.h"
#include "mfc/afxwin.h"

inline constexpr char kSetupWindowTitle[] = "Quimbrel";

// Runs the setup program for a parsed command line and answers its result
// (SetupResult), after posting it when the command line asks for that.
int32_t RunSetupProgram(const SetupCommandLine& line);

class Cqvdacnsl : public CWinApp {
 public:
  Cqvdacnsl() : CWinApp(kSetupWindowTitle) {}
  // Runs the program; FALSE: the application ends without a loop of its own.
  BOOL InitInstance() override;
};
