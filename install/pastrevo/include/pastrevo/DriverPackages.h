// The four driver packages the setup program stores for the system, or
// removes from its store.
#pragma once
#include <functional>
#include <string>

#include "pastrevo/SetupErrors.h"
#include "pastrevo/SetupMode.h"

namespace pastrevo {

struct DriverPackage {
  const char16_t* progressText;  // shown before it is installed
  const char16_t* folder;        // below "<Program Files>\ZELQ\Audio"
  const char16_t* inf;
  const char16_t* failureText;  // the step named in an error box
};

// "<Program Files>\ZELQ\Audio\<folder>".
std::u16string PackageFolder(const std::u16string& programFiles, const char16_t* folder);

// What a package step needs.
struct PackageStep {
  SetupMode mode;
  std::u16string programFiles;
  SetupErrorReporter& errors;
  std::function<void(const std::u16string&)> showProgress;
};

// Install: shows the package's progress text, then stores the package's INF (newer or same versions only); a failure
// is reported. Uninstall: removes the store's copy of the package's INF,
// found by the package's own INF; a package that was never stored is not a
// failure, one whose copy cannot be found or removed is reported as
// "removing <INF path>".
void RunPackageStep(const DriverPackage& package, const PackageStep& step);

// The four steps, in their order.
void DoDriverInstall(const PackageStep& step);      // the FireWire interface driver
void DoWaveDriverInstall(const PackageStep& step);  // the wave driver
void DoMIDIDriverInstall(const PackageStep& step);  // the MIDI driver
void DoGSIFDriverInstall(const PackageStep& step);  // the GSIF driver

}  // namespace pastrevo
