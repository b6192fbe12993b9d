// Installing a package's driver on the device nodes it serves.
#include "win32/newdev.h"

#include "setupapi_internal.h"
#include "win32/errors.h"
#include "zelq/text.h"

namespace zelq::setup {
namespace {

bool HasHardwareId(const DeviceNode& node, std::u16string_view id) {
  auto ids = node.properties.find(SPDRP_HARDWAREID);
  if (ids == node.properties.end()) return false;
  for (const std::u16string& candidate : PropertyTexts(ids->second))
    if (EqualsNoCase(candidate, id)) return true;
  return false;
}

bool IsAbsolute(const std::u16string& path) {
  // Accepts "C:\a.inf" and, through the second test, "\\server\share\a.inf". "a.inf" and the
  // drive-relative "C:a.inf" fail.
  bool drive = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
  return drive || path.rfind(u"\\\\", 0) == 0;
}

// Whether a node's present driver is newer than the offered one.
bool KeepsNewerDriver(const DeviceNode& node, const inf::DriverVersion& offered) {
  // A node without a driver takes whatever is offered, and so does one whose stored INF can no
  // longer be read. Only a strictly newer driver is kept, so offering the same version again
  // installs it.
  if (node.driverInf.empty()) return false;
  inf::Loaded current;
  DWORD ignored = 0;
  if (!inf::Load(Utf16FromUtf8(node.driverInf), &current, &ignored)) return false;
  return current.document.DriverVer() > offered;
}

}  // namespace
}  // namespace zelq::setup

BOOL UpdateDriverForPlugAndPlayDevicesW(HWND, LPCWSTR hardwareId, LPCWSTR fullInfPath, DWORD installFlags,
                                        PBOOL rebootRequired) {
  using namespace zelq::setup;
  if (FailsByInjection("UpdateDriverForPlugAndPlayDevicesW")) return FALSE;
  if (!hardwareId || !*hardwareId || !fullInfPath || !IsAbsolute(fullInfPath)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  zelq::inf::Loaded package;
  DWORD error = 0;
  if (!zelq::inf::Load(fullInfPath, &package, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (!package.document.ListsHardwareId(hardwareId)) {
    SetLastError(ERROR_NO_COMPAT_DRIVERS);
    return FALSE;
  }
  MachineDevices machine;
  // These point into machine.nodes(), so they must stay valid until the loop that sets driverInf.
  std::vector<zelq::DeviceNode*> matching, taking;
  for (zelq::DeviceNode& node : machine.nodes())
    if (node.present && HasHardwareId(node, hardwareId)) matching.push_back(&node);
  if (matching.empty()) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  // One willing node is enough to go on; nodes that keep a newer driver are left as they are.
  // INSTALLFLAG_FORCE skips the comparison.
  for (zelq::DeviceNode* node : matching)
    if ((installFlags & INSTALLFLAG_FORCE) || !KeepsNewerDriver(*node, package.document.DriverVer()))
      taking.push_back(node);
  if (taking.empty()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  // "C:\Drv\a.inf" gives "C:\Drv", which StoreInf receives as the source folder.
  std::string folder = package.windowsPath.substr(0, package.windowsPath.find_last_of('\\'));
  std::string oemName;
  // The INF is stored before any node refers to it. A nonzero result is the error code, and the
  // nodes are then still unchanged.
  if (DWORD e = StoreInf(machine, package, folder, 0, &oemName)) {
    SetLastError(e);
    return FALSE;
  }
  for (zelq::DeviceNode* node : taking) node->driverInf = oemName;
  machine.Save();
  if (rebootRequired) *rebootRequired = FALSE;
  return TRUE;
}
