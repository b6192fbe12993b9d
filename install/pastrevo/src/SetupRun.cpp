#include "pastrevo/SetupRun.h"

#include <vector>

#include "pastrevo/AsioRegistration.h"
#include "pastrevo/DriverPackages.h"
#include "pastrevo/RootBusDevice.h"

namespace pastrevo {
namespace {

// The Windows folder; empty when it cannot be read.
std::u16string WindowsFolder() {
  std::vector<WCHAR> buffer(MAX_PATH);
  UINT length = GetWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = GetWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  }
  return length && length < buffer.size() ? std::u16string(buffer.data(), length) : std::u16string();
}

// The running system's Program Files folder; empty when it cannot be read.
std::u16string ProgramFilesFolder() {
  WCHAR path[MAX_PATH] = {};
  return SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK
             ? std::u16string(path)
             : std::u16string();
}

}  // namespace

SetupRun::SetupRun(SetupMode mode, ProgressDisplay& progress, MessageBoxes& boxes, Pause pause)
    : mode_(mode), progress_(progress), errors_(boxes), pause_(std::move(pause)) {}

void SetupRun::ShowProgress(const std::u16string& text) {
  progress_.SetProgressText(text);
  pause_(kProgressPause);
}

void SetupRun::InstallPackages(const std::u16string& programFiles) {
  if (mode_ == SetupMode::kInstall) {
    // Error boxes hide the progress from here on.
    errors_.HideOnError(&progress_);
    InstallRootBusDevice(programFiles, errors_);
    ShowProgress(kInstallingText);
    ShowProgress(u"Installing Driver 2 of 5");
  } else {
    ShowProgress(kUninstallingText);
  }
  PackageStep step{mode_, programFiles, errors_, [this](const std::u16string& text) { ShowProgress(text); }};
  DoDriverInstall(step);
  DoWaveDriverInstall(step);
  DoMIDIDriverInstall(step);
  DoGSIFDriverInstall(step);
}

bool SetupRun::Run() {
  progress_.SetProgressText(u"");
  progress_.Show();
  std::u16string programFiles = ProgramFilesFolder();
  ShowProgress(mode_ == SetupMode::kInstall ? kInstallingText : kUninstallingText);
  DeleteOldAsioKey();
  // Without its folders no path is built: a path from an empty folder would
  // name the root of whatever drive is current.
  if (programFiles.empty())
    errors_.ReportSetupError(u"SHGetFolderPath", ERROR_PATH_NOT_FOUND);
  else
    InstallPackages(programFiles);
  std::u16string windows = WindowsFolder();
  if (windows.empty())
    errors_.ReportSetupError(u"GetWindowsDirectory", LastErrorOrFailure());
  else if (LSTATUS rc = RegisterAsioDriver(windows))
    errors_.ReportSetupError(u"RegisterAsioDriver", static_cast<DWORD>(rc));
  return !errors_.failed();
}

}  // namespace pastrevo
