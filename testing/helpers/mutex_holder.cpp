// Holds a named mutex until killed: win32_mutex_holder NAME FIFO. Writes
// "created\n" or "exists\n" to FIFO once it holds the handle.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "windows.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[1]);
  if (!mutex) return 3;
  const char* answer = GetLastError() == ERROR_ALREADY_EXISTS ? "exists\n" : "created\n";
  int fd = open(argv[2], O_WRONLY | O_CLOEXEC);
  if (fd < 0) return 4;
  [[maybe_unused]] auto n = write(fd, answer, strlen(answer));
  close(fd);
  for (;;) pause();
}
