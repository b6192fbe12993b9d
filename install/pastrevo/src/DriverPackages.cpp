/*
 * Stores four driver packages in the system's driver store or removes them from it. Each Do...
 * function only picks its constant row and hands it to RunPackageStep, which builds the INF path
 * and branches on the mode. Errors go to the step's reporter and are not returned, so the caller
 * simply goes on with the next package.
 */
#include "pastrevo/DriverPackages.h"

#include "win32/setupapi.h"

namespace pastrevo {
namespace {

// The numbering starts at 2 because the root bus device is installed before these four.
constexpr DriverPackage kFireWireDriver = {u"Installing Driver 2 of 5", u"ZELQDriver", u"zelq_fw64.inf",
                                           u"DoDriverInstall Failed"};
constexpr DriverPackage kWaveDriver = {u"Installing Driver 3 of 5", u"ZELQWave", u"ostrelin64.inf",
                                       u"DoWaveDriverInstall Failed"};
constexpr DriverPackage kMidiDriver = {u"Installing Driver 4 of 5", u"ZELQMIDI", u"qvdamidi64.inf",
                                       u"DoMIDIDriverInstall Failed"};
constexpr DriverPackage kGsifDriver = {u"Installing Driver 5 of 5", u"ZELQGSIF", u"brolvane64.inf",
                                       u"DoGSIFDriverInstall Failed"};

// Removes the store's copy of a package; 0, or the error. The copy is found
// by asking the store for the copy of this INF without storing anything
// new, so a package whose INF is gone cannot be told.
DWORD RemoveStoredCopy(const std::u16string& infPath, const std::u16string& folder) {
  // Must come before the store is asked: a missing source INF could otherwise end in
  // ERROR_FILE_NOT_FOUND, which below means "never stored" and counts as success.
  if (GetFileAttributesW(infPath.c_str()) == INVALID_FILE_ATTRIBUTES) return LastErrorOrFailure();
  WCHAR stored[MAX_PATH];
  PWSTR name = nullptr;
  if (!SetupCopyOEMInfW(infPath.c_str(), folder.c_str(), SPOST_PATH, SP_COPY_REPLACEONLY, stored, MAX_PATH, nullptr,
                        &name)) {
    DWORD code = LastErrorOrFailure();
    return code == ERROR_FILE_NOT_FOUND ? 0 : code;  // never stored: nothing to remove
  }
  // The call wants the bare file name, such as "oem12.inf", so it gets name, which points at that
  // part inside stored. Without a force flag, an INF still used by a device is refused and
  // reported.
  return SetupUninstallOEMInfW(name, 0, nullptr) ? 0 : LastErrorOrFailure();
}

}  // namespace

std::u16string PackageFolder(const std::u16string& programFiles, const char16_t* folder) {
  return programFiles + u"\\ZELQ\\Audio\\" + folder;
}

void RunPackageStep(const DriverPackage& package, const PackageStep& step) {
  std::u16string folder = PackageFolder(step.programFiles, package.folder);
  std::u16string inf = folder + u"\\" + package.inf;
  if (step.mode == SetupMode::kUninstall) {
    if (DWORD code = RemoveStoredCopy(inf, folder)) step.errors.ReportSetupError(u"removing " + inf, code);
    return;
  }
  // Shown before the copy, which can take a while; removal shows no text of its own.
  step.showProgress(package.progressText);
  if (!SetupCopyOEMInfW(inf.c_str(), folder.c_str(), SPOST_PATH, SP_COPY_NEWER, nullptr, 0, nullptr, nullptr))
    step.errors.ReportSetupError(package.failureText, LastErrorOrFailure());
}

void DoDriverInstall(const PackageStep& step) { RunPackageStep(kFireWireDriver, step); }
void DoWaveDriverInstall(const PackageStep& step) { RunPackageStep(kWaveDriver, step); }
void DoMIDIDriverInstall(const PackageStep& step) { RunPackageStep(kMidiDriver, step); }
void DoGSIFDriverInstall(const PackageStep& step) { RunPackageStep(kGsifDriver, step); }

}  // namespace pastrevo
