// Writes COUNT values under HKCU\KEY once told to start:
// win32_registry_writer FIFO KEY PREFIX COUNT. Reads one byte from FIFO,
// then writes PREFIX-0 .. PREFIX-(COUNT-1) as REG_DWORD 0 .. COUNT-1, each
// through its own opening of the key. Ends with 0 when every write succeeded.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "windows.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  char go;
  if (fd < 0 || read(fd, &go, 1) != 1) return 3;
  close(fd);
  int count = atoi(argv[4]);
  for (DWORD i = 0; i < static_cast<DWORD>(count); ++i) {
    HKEY key;
    LSTATUS rc = RegCreateKeyExA(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
      std::string name = std::string(argv[3]) + "-" + std::to_string(i);
      rc = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
      RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS) {
      fprintf(stderr, "registry writer: write %u failed with %d\n", i, rc);
      return 1;
    }
  }
  return 0;
}
