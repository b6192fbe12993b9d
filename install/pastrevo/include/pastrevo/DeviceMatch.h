// The search of a driver package's INF for the device it installs.
#pragma once
#include <string>

#include "pastrevo/InfFile.h"

namespace pastrevo {

struct DeviceMatch {
  std::u16string hardwareId;
  std::u16string manufacturer;
  std::u16string description;
  bool found = false;
};

// Reads the first [Manufacturer] line (its name and models section) and
// walks that models section for the first line listing the wanted hardware
// ID (compared without regard to case), or with an empty wanted ID the first
// line that lists any: its first ID, its description. Answers 0 when found,
// ERROR_NO_MORE_ITEMS when no line qualifies, else the error code.
DWORD FindDevice(const InfFile& inf, const std::u16string& wanted, DeviceMatch* match);

}  // namespace pastrevo
