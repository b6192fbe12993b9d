// FindWindow for a window nobody has, with another program holding 10, 100
// and 1,000 top-level windows on the desktop, against listing the desktop's
// folder once (the least a lookup that sees every program's windows can
// read). Prints both and ratio = lookup / listing.
#include <dirent.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "windows.h"
#include "zelq/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The other program: `count` windows, then waits until told to end.
[[noreturn]] void HoldWindows(int count, int ready, int quit) {
  WNDCLASSW c{};
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"BenchHolder";
  RegisterClassW(&c);
  for (int i = 0; i < count; ++i) {
    std::u16string title = u"Holder window ";
    for (char ch : std::to_string(i)) title += static_cast<char16_t>(ch);
    if (!CreateWindowExW(0, u"BenchHolder", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         nullptr, nullptr))
      _exit(3);
  }
  char byte = 1;
  if (write(ready, &byte, 1) != 1) _exit(4);
  [[maybe_unused]] auto n = read(quit, &byte, 1);  // ends when the bench closes its end
  _exit(0);
}

double BestOf(int runs, int calls, const auto& body) {
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) body();
    best = std::min(best, Seconds(Clock::now() - t0) / calls);
  }
  return best;
}

size_t ListFolder(const std::filesystem::path& folder) {
  size_t entries = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) entries += e->d_name[0] != 0;
  closedir(dir);
  return entries;
}

}  // namespace

int main() {
  unsetenv("DISPLAY");  // the desktop is what is measured, not a display
  char dir[] = "/tmp/zelq-bench-desktop-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::printf("FindWindow that finds nothing against listing the desktop folder\n");
  std::printf("%10s %14s %14s %8s\n", "windows", "lookup (us)", "listing (us)", "ratio");
  int sizes[] = {10, 100, 1000};
  for (int count : sizes) {
    // A machine of its own for each size, made before any thread starts.
    std::filesystem::path root = std::filesystem::path(dir) / std::to_string(count);
    std::filesystem::create_directories(root);
    setenv("ZELQ_ROOT", root.c_str(), 1);
    int ready[2], quit[2];
    if (pipe(ready) || pipe(quit)) return 1;
    pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      close(quit[1]);
      HoldWindows(count, ready[1], quit[0]);
    }
    close(ready[1]);
    close(quit[0]);
    char byte;
    if (read(ready[0], &byte, 1) != 1) {
      std::fprintf(stderr, "the window holder failed\n");
      return 1;
    }
    std::filesystem::path folder = zelq::RunDir() / "desktop";
    int calls = count >= 1000 ? 20 : 200;
    double lookup = BestOf(15, calls, [] {
      if (FindWindowW(u"NoSuchClass", u"No such window")) std::fprintf(stderr, "found a window nobody has\n");
    });
    double listing = BestOf(15, calls, [&] {
      if (ListFolder(folder) < static_cast<size_t>(count)) std::fprintf(stderr, "the folder lacks windows\n");
    });
    std::printf("%10d %14.2f %14.2f %8.2f\n", count, lookup * 1e6, listing * 1e6, lookup / listing);
    std::fflush(stdout);
    close(quit[1]);
    close(ready[0]);
    waitpid(child, nullptr, 0);
  }
  std::printf("ratio = lookup / listing; goal: at most 2 at 1,000 windows\n");
  std::filesystem::remove_all(dir);
  return 0;
}
