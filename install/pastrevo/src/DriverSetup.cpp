/*
 * Runs one setup pass under a named mutex and turns its result into an exit code.
 */
#include "pastrevo/DriverSetup.h"

#include "pastrevo/SetupMode.h"
#include "pastrevo/SetupRun.h"

namespace pastrevo {
namespace {

// Holds the named mutex for the life of the object.
class SingleInstance {
 public:
  explicit SingleInstance(const char16_t* name) : mutex_(CreateMutexW(nullptr, FALSE, name)) {
    // CreateMutexW also succeeds when the mutex exists; only the last error tells, so it must be
    // read before another call changes it.
    alreadyRunning_ = mutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
  }
  ~SingleInstance() {
    if (mutex_) CloseHandle(mutex_);
  }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  bool alreadyRunning() const { return alreadyRunning_; }

 private:
  HANDLE mutex_;
  bool alreadyRunning_ = false;
};

}  // namespace

int DriverSetup::Start(const std::u16string& arguments) {
  SetupMode mode = SetupModeFromArguments(arguments);
  // A named local, so the mutex is held until Start returns, through the whole pass and the final
  // pause.
  SingleInstance instance(kSetupMutexName);
  if (instance.alreadyRunning()) return kSetupAlreadyRunning;
  std::unique_ptr<ProgressDisplay> progress = ui_.makeProgress();
  bool done = SetupRun(mode, *progress, ui_.boxes, ui_.pause).Run();
  ui_.pause(kProgressPause);
  progress->Hide();
  return done ? kSetupDone : kSetupFailed;
}

}  // namespace pastrevo
