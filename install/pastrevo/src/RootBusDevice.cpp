#include "pastrevo/RootBusDevice.h"

#include <vector>

#include "pastrevo/DevInfoSet.h"
#include "pastrevo/DeviceMatch.h"
#include "pastrevo/DriverPackages.h"
#include "pastrevo/InfFile.h"
#include "win32/newdev.h"
#include "zelq/text.h"

namespace pastrevo {
namespace {

// The first ID of a node's hardware ID list, read whole and ended by us: a
// list another driver stored without its terminator ends at its last byte.
bool FirstHardwareId(HDEVINFO set, SP_DEVINFO_DATA* data, std::u16string* id) {
  DWORD size = 0;
  SetupDiGetDeviceRegistryPropertyW(set, data, SPDRP_HARDWAREID, nullptr, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 1, 0);
  if (!SetupDiGetDeviceRegistryPropertyW(set, data, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                                         size, nullptr))
    return false;
  *id = buffer.data();
  return true;
}

}  // namespace

DWORD RemoveStaleBusDevices(const std::u16string& busHardwareId) {
  HDEVINFO all = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  if (all == INVALID_HANDLE_VALUE) return LastErrorOrFailure();
  DWORD failure = 0;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(all, i, &data); ++i) {
    std::u16string id;
    if (!FirstHardwareId(all, &data, &id)) continue;
    if (!zelq::EqualsNoCase(zelq::Utf8FromUtf16(id), zelq::Utf8FromUtf16(busHardwareId))) continue;
    if (!SetupDiRemoveDevice(all, &data) && !failure) failure = LastErrorOrFailure();
  }
  SetupDiDestroyDeviceInfoList(all);
  return failure;
}

void InstallRootBusDevice(const std::u16string& programFiles, SetupErrorReporter& errors) {
  InfFile inf;
  if (DWORD e = inf.Open(PackageFolder(programFiles, u"ZELQBus") + u"\\zelqbus.inf", false)) {
    errors.ReportSetupError(u"SetupOpenInfFile", e);
    return;
  }
  DeviceMatch match;
  if (DWORD e = FindDevice(inf, u"", &match)) {
    errors.ReportSetupError(u"search for specified device", e);
    return;
  }
  // Only once the new package is known good do the old nodes go, and a node
  // that stays keeps a second one from being made.
  if (DWORD e = RemoveStaleBusDevices(match.hardwareId)) {
    errors.ReportSetupError(u"SetupDiRemoveDevice", e);
    return;
  }
  DevInfoSet device;
  if (DWORD e = device.Create(inf.classGuid())) {
    errors.ReportSetupError(u"SetupDiCreateDeviceInfoList", e);
    return;
  }
  if (DWORD e = device.CreateElement(match.hardwareId, inf.classGuid())) {
    errors.ReportSetupError(u"SetupDiCreateDeviceInfo or SetupDiSetDeviceRegistryProperty", e);
    return;
  }
  if (DWORD e = device.Register()) {
    errors.ReportSetupError(u"SetupDiCallClassInstaller(DIF_REGISTERDEVICE)", e);
    return;
  }
  BOOL reboot = FALSE;
  if (!UpdateDriverForPlugAndPlayDevicesW(nullptr, match.hardwareId.c_str(), inf.path().c_str(), INSTALLFLAG_FORCE,
                                          &reboot)) {
    errors.ReportSetupError(u"UpdateDriverForPlugAndPlayDevices", LastErrorOrFailure());
    return;
  }
  device.Keep();
}

}  // namespace pastrevo
