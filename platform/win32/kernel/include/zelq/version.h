// The Windows version the simulated machine reports, for the user-mode and
// kernel version queries alike.
#pragma once
#include <cstdint>
#include <string>

namespace zelq {

struct WindowsVersion {
  uint32_t major = 10;
  uint32_t minor = 0;
  uint32_t build = 19045;
  std::string servicePack;  // "Service Pack 2", or empty
  uint16_t servicePackMajor = 0;
};

// From the machine settings "windows.version" ("major.minor.build", default
// "10.0.19045") and "windows.servicepack" (default none). A malformed version
// gives the default.
WindowsVersion MachineWindowsVersion();

}  // namespace zelq
