/*
 * Wraps one SetupAPI device set, used in the order Create, CreateElement, Register, then Keep once
 * the driver is installed.
 */
#include "pastrevo/DevInfoSet.h"

#include <vector>

#include "pastrevo/SetupErrors.h"

namespace pastrevo {

DevInfoSet::~DevInfoSet() {
  // Needs the set and its element, so it must run before the list is destroyed.
  if (registered_) SetupDiCallClassInstaller(DIF_REMOVE, set_, &data_);
  if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
}

DWORD DevInfoSet::Create(const GUID& classGuid) {
  set_ = SetupDiCreateDeviceInfoList(&classGuid, nullptr);
  return set_ == INVALID_HANDLE_VALUE ? LastErrorOrFailure() : 0;
}

DWORD DevInfoSet::CreateElement(const std::u16string& hardwareId, const GUID& classGuid) {
  hardwareId_ = hardwareId;
  if (!SetupDiCreateDeviceInfoW(set_, hardwareId.c_str(), &classGuid, nullptr, nullptr, DICD_GENERATE_ID, &data_))
    return LastErrorOrFailure();
  // The property is a list of strings ended by an empty one: a 5-character ID gives 7 units, 14
  // bytes.
  std::u16string multiSz = hardwareId + u'\0' + u'\0';
  if (!SetupDiSetDeviceRegistryPropertyW(set_, &data_, SPDRP_HARDWAREID, reinterpret_cast<const BYTE*>(multiSz.data()),
                                         static_cast<DWORD>(multiSz.size() * sizeof(char16_t))))
    return LastErrorOrFailure();
  return 0;
}

DWORD DevInfoSet::Register() {
  if (!SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set_, &data_)) return LastErrorOrFailure();
  // Set only after success, so the destructor never removes a node that was not registered.
  registered_ = true;
  return 0;
}

}  // namespace pastrevo
