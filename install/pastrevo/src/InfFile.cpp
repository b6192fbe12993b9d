/*
 * Opens an INF and settles its setup class, falling back from GUID to class name.
 */
#include "pastrevo/InfFile.h"

#include "pastrevo/SetupErrors.h"

namespace pastrevo {

InfFile::~InfFile() {
  if (handle_ != INVALID_HANDLE_VALUE) SetupCloseInfFile(handle_);
}

DWORD InfFile::Open(const std::u16string& path, bool systemInfFolder) {
  path_ = path;
  if (!path_.empty() && path_.front() == u'"') {
    path_.erase(0, 1);
    if (!path_.empty() && path_.back() == u'"') path_.pop_back();
  }
  // SetupAPI looks for a bare name in the system's INF folder; "a.inf" becomes ".\a.inf" to stay
  // in the current one.
  if (!systemInfFolder && path_.find(u'\\') == std::u16string::npos) path_ = u".\\" + path_;

  handle_ = SetupOpenInfFileW(path_.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return LastErrorOrFailure();
  WCHAR name[64];
  if (!SetupDiGetINFClassW(path_.c_str(), &classGuid_, name, 64, nullptr)) return LastErrorOrFailure();
  className_ = name;
  if (classGuid_ == GUID_NULL) {
    DWORD found = 0;
    if (!SetupDiClassGuidsFromNameW(name, &classGuid_, 1, &found)) return LastErrorOrFailure();
    // The lookup can succeed with no match, so the count is checked too.
    if (found == 0) return ERROR_INVALID_CLASS;
  }
  return 0;
}

}  // namespace pastrevo
