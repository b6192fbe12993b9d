// An open INF file with its setup class.
#pragma once
#include <string>

#include "win32/setupapi.h"
#include "windows.h"

namespace pastrevo {

class InfFile {
 public:
  InfFile() = default;
  ~InfFile();
  InfFile(const InfFile&) = delete;
  InfFile& operator=(const InfFile&) = delete;

  // Opens the INF (INF_STYLE_WIN4) and reads its class name and GUID, the
  // GUID looked up by the class name when the INF gives none. A path in
  // double quotes loses them. A path without a folder is taken from the
  // system's INF folder when systemInfFolder is set, else from the current
  // folder. Answers 0 or the error code; a class name no setup class has is
  // ERROR_INVALID_CLASS.
  DWORD Open(const std::u16string& path, bool systemInfFolder);

  HINF handle() const { return handle_; }
  const std::u16string& path() const { return path_; }
  const std::u16string& className() const { return className_; }
  const GUID& classGuid() const { return classGuid_; }

 private:
  std::u16string path_;
  std::u16string className_;  // at most 64 characters with its NUL
  HINF handle_ = INVALID_HANDLE_VALUE;
  GUID classGuid_ = GUID_NULL;
};

}  // namespace pastrevo
