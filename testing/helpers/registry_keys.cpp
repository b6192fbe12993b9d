// Changes keys under HKCU from a process of its own:
//   win32_registry_keys add PATH       creates PATH (and what it lacks above)
//   win32_registry_keys delete PATH    deletes PATH
//   win32_registry_keys churn PATH N   for i = 0, 1, ...: prints "begin i",
//     creates PATH\i\a\b\c in one call, sets PATH's value "blob" to N bytes
//     of i & 0xFF, prints "done i"; until killed.
// Ends with the call's error code (0 on success).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "windows.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string what = argv[1], path = argv[2];
  if (what == "add") {
    HKEY key;
    LSTATUS rc = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    return static_cast<int>(rc);
  }
  if (what == "delete") return static_cast<int>(RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str()));
  if (what != "churn" || argc != 4) return 2;
  HKEY top;
  if (LSTATUS rc =
          RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &top, nullptr))
    return static_cast<int>(rc);
  std::vector<BYTE> blob(static_cast<size_t>(std::atol(argv[3])));
  for (unsigned i = 0;; ++i) {
    std::printf("begin %u\n", i);
    std::fflush(stdout);
    HKEY deep;
    std::string sub = std::to_string(i) + "\\a\\b\\c";
    if (LSTATUS rc = RegCreateKeyExA(top, sub.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &deep, nullptr))
      return static_cast<int>(rc);
    RegCloseKey(deep);
    std::memset(blob.data(), static_cast<int>(i & 0xFF), blob.size());
    if (LSTATUS rc = RegSetValueExA(top, "blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())))
      return static_cast<int>(rc);
    std::printf("done %u\n", i);
    std::fflush(stdout);
  }
}
