// A device information set with one new element: the device node the setup
// program creates, removed again when it is destroyed while still marked
// registered (the driver could not be installed on it).
#pragma once
#include <string>

#include "win32/setupapi.h"
#include "windows.h"

namespace pastrevo {

class DevInfoSet {
 public:
  DevInfoSet() { data_.cbSize = sizeof data_; }
  ~DevInfoSet();
  DevInfoSet(const DevInfoSet&) = delete;
  DevInfoSet& operator=(const DevInfoSet&) = delete;

  // Each answers 0 or the error code.
  // The set, for one setup class.
  DWORD Create(const GUID& classGuid);
  // The element, named after the hardware ID with a generated instance id,
  // and its hardware ID property: the ID, its NUL and a final NUL.
  DWORD CreateElement(const std::u16string& hardwareId, const GUID& classGuid);
  // Puts the element's node into the device tree; marks it registered.
  DWORD Register();
  // The node stays when the set goes: its driver is installed.
  void Keep() { registered_ = false; }

  bool registered() const { return registered_; }
  const std::u16string& hardwareId() const { return hardwareId_; }

 private:
  HDEVINFO set_ = INVALID_HANDLE_VALUE;
  SP_DEVINFO_DATA data_{};
  bool registered_ = false;
  std::u16string hardwareId_;
};

}  // namespace pastrevo
