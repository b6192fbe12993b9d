// A machine for the installation programs' tests: the driver packages laid
// out under Program Files as the product's installer leaves them, and
// registry reads in either view.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

#include "machine/ProductInstall.h"
#include "windows.h"
#include "zelq/paths.h"
#include "zelq/text.h"

namespace zelq::testing {

// "C:\Program Files\ZELQ\Audio", where the packages lie.
inline std::string PackagesFolder() { return machine::FolderPath(machine::Folder::kAudio); }

// Lays the five driver packages of the source tree out in PackagesFolder(),
// as the product's installer does.
inline void LayOutDriverPackages() {
  std::string error;
  if (!machine::InstallProduct(ZELQ_PACKAGES_DIR, {}, &error)) throw std::runtime_error(error);
}

// The host path of a package's file, e.g. PackageFile("ZELQBus\\zelqbus.inf").
inline std::filesystem::path PackageFile(const std::string& relative) {
  return HostPathFromWindows(PackagesFolder() + "\\" + relative);
}

struct RegistryValue {
  bool found = false;
  DWORD type = 0;
  std::string bytes;
};

// A value as stored: its type and exact bytes. view: 0 or KEY_WOW64_32KEY.
inline RegistryValue ReadRegistryValue(HKEY root, const char16_t* key, const char16_t* name, REGSAM view) {
  RegistryValue value;
  HKEY open = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | view, &open) != ERROR_SUCCESS) return value;
  DWORD size = 0;
  if (RegQueryValueExW(open, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
    value.bytes.resize(size);
    value.found = RegQueryValueExW(open, name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.bytes.data()),
                                   &size) == ERROR_SUCCESS;
  }
  RegCloseKey(open);
  return value;
}

// The bytes of a REG_SZ as written with its terminator.
inline std::string TextBytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text + u'\0') {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

}  // namespace zelq::testing
