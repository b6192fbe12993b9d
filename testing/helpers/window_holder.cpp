// Top-level windows of another program for the desktop index tests:
//   win32_window_holder FIFO CLASS TITLE...
// Makes a window of CLASS per TITLE, prints "ready H1 H2 ..." (handles in
// decimal), then takes commands from FIFO, one a line, and prints "done"
// after each:
//   title K TEXT    retitles window K (from 0)
//   destroy K       destroys window K
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "windows.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = argv[2];
  RegisterClassA(&c);
  std::vector<HWND> windows;
  std::string ready = "ready";
  for (int i = 3; i < argc; ++i) {
    HWND h =
        CreateWindowExA(0, argv[2], argv[i], WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    if (!h) return 3;
    windows.push_back(h);
    ready += " " + std::to_string(reinterpret_cast<uintptr_t>(h));
  }
  std::printf("%s\n", ready.c_str());
  std::fflush(stdout);
  FILE* commands = std::fopen(argv[1], "r");
  if (!commands) return 4;
  char line[4096];
  while (std::fgets(line, sizeof line, commands)) {
    std::string command = line;
    if (!command.empty() && command.back() == '\n') command.pop_back();
    size_t k = 0;
    if (command.rfind("title ", 0) == 0) {
      size_t space = command.find(' ', 6);
      k = std::stoul(command.substr(6, space - 6));
      if (k < windows.size()) SetWindowTextA(windows[k], command.substr(space + 1).c_str());
    } else if (command.rfind("destroy ", 0) == 0) {
      k = std::stoul(command.substr(8));
      if (k < windows.size()) DestroyWindow(windows[k]);
    }
    std::printf("done\n");
    std::fflush(stdout);
  }
  return 0;
}
