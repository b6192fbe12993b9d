// The driver setup program's start: one instance at a time, the mode from
// its arguments, one setup pass behind its progress display.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "pastrevo/SetupUi.h"

namespace pastrevo {

inline constexpr char16_t kSetupMutexName[] = u"SETUP_ZELQBUS_MUTEX";

// Exit codes of the program.
inline constexpr int kSetupDone = 0;
inline constexpr int kSetupFailed = 1;          // a step failed
inline constexpr int kSetupAlreadyRunning = 2;  // another setup holds the mutex: nothing done

struct SetupUi {
  // Makes the progress display (once the program knows it will run); the
  // display goes when the pass is over.
  std::function<std::unique_ptr<ProgressDisplay>()> makeProgress;
  MessageBoxes& boxes;
  Pause pause;
};

class DriverSetup {
 public:
  explicit DriverSetup(SetupUi ui) : ui_(std::move(ui)) {}
  // Runs the program for its arguments (the command line without the
  // program's name) and answers its exit code. A second instance ends at
  // once without showing anything.
  int Start(const std::u16string& arguments);

 private:
  SetupUi ui_;
};

}  // namespace pastrevo
