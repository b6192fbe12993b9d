/*
 * Answers drivers' questions about the Windows version from the one version the host says the
 * machine has, as raw numbers or as a yes or no for a WDM level.
 */
#include "nt/version.h"

#include "zelq/version.h"

NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW info) {
  zelq::WindowsVersion v = zelq::MachineWindowsVersion();
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = 2;
  size_t n = 0;
  for (; n < v.servicePack.size() && n + 1 < 128; ++n) info->szCSDVersion[n] = static_cast<UCHAR>(v.servicePack[n]);
  info->szCSDVersion[n] = 0;
  return STATUS_SUCCESS;
}

BOOLEAN IoIsWdmVersionAvailable(UCHAR major, UCHAR minor) {
  zelq::WindowsVersion v = zelq::MachineWindowsVersion();
  uint32_t wdmMajor = 0, wdmMinor = 0;
  if (v.major >= 6) {
    wdmMajor = v.major;
    wdmMinor = v.minor;
  } else if (v.major == 5) {
    wdmMajor = 1;
    // Windows 5.1 gives 0x10 * 2 = 0x20, so WDM 1.0x10 is available and 1.0x30 is not.
    wdmMinor = 0x10 * (v.minor + 1);
  }
  return wdmMajor > major || (wdmMajor == major && wdmMinor >= minor);
}
