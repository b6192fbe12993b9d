// Reading a 1 MB string that never ends from a settings file
// (CStream::ReadCString, as a hostile file makes a load do) against reading
// the same file at once through the same stream. Prints both and
// ratio = string / whole file.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "WinStream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSize = 1 << 20;
const char* const kPath = "C:\\Windows\\endless.dat";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Best of `runs` openings of the file, each doing `body` on the open stream.
template <class F>
double Best(int runs, F&& body) {
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    WinStream s(kPath, 0);
    auto t0 = Clock::now();
    if (!s.Open(3)) return 0;
    body(s);
    s.Close();
    best = std::min(best, Seconds(Clock::now() - t0));
    if (best > 5) break;  // slow enough to tell without more runs
  }
  return best;
}

}  // namespace

int main() {
  char dir[] = "/tmp/zelq-bench-cstream-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("ZELQ_ROOT", dir, 1);
  {
    WinStream out(kPath, 0x1000);
    if (!out.Open(3)) return 1;
    std::vector<char> bytes(kSize, 'x');
    out.Write(bytes.data(), kSize);
  }
  std::vector<char> all(kSize);
  double whole = Best(20, [&](CStream& s) {
    if (s.Read(all.data(), kSize) != kSize) std::fprintf(stderr, "short read\n");
  });
  double string = Best(5, [&](CStream& s) {
    char name[256];
    if (s.ReadCString(name, sizeof name) != 0 || !s.AtEnd()) std::fprintf(stderr, "the string did not run out\n");
  });
  std::printf("ReadCString of a 1 MB unterminated string against reading the file at once\n");
  std::printf("%14s %14s %8s\n", "string (ms)", "file (ms)", "ratio");
  std::printf("%14.3f %14.3f %8.2f\n", string * 1e3, whole * 1e3, string / whole);
  std::printf("ratio = string / file; goal: at most 2\n");
  std::filesystem::remove_all(dir);
  return 0;
}
