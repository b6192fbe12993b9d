// Reading a 1 MB string that never ends from a settings file
// (CStream::ReadCString, as a hostile file makes a load do) against the plain
// thing: open(2), read(2) of the whole file and close(2). Both are timed in
// the same rounds, one after the other, and each keeps its best round.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "WinStream.h"
#include "zelq/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSize = 1 << 20;
constexpr double kLimit = 2;
const char* const kPath = "C:\\Windows\\endless.dat";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool ReadString() {
  WinStream s(kPath, 0);
  if (!s.Open(3)) return false;
  char name[256];
  bool ranOut = s.ReadCString(name, sizeof name) == 0 && s.AtEnd();
  s.Close();
  return ranOut;
}

bool ReadPlain(const std::string& host, std::vector<char>& into) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < into.size()) {
    ssize_t n = read(fd, into.data() + done, into.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == into.size();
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
  const std::string host = zelq::HostPathFromWindows(kPath);
  std::vector<char> all(kSize);
  constexpr int kRounds = 200;
  double string = 1e9, plain = 1e9;
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round) {
    auto t0 = Clock::now();
    ok = ReadString();
    auto t1 = Clock::now();
    ok = ReadPlain(host, all) && ok;
    auto t2 = Clock::now();
    string = std::min(string, Seconds(t1 - t0));
    plain = std::min(plain, Seconds(t2 - t1));
  }
  std::filesystem::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "bench_cstream: the string did not run out, or the file could not be read\n");
    return 1;
  }
  const double ratio = string / plain;
  std::printf(
      "settings string of 1 MB (open, ReadCString, close) %8.3f ms  reference open+read(2)+close %8.3f ms  "
      "ratio %.2f  limit %.1f %s\n",
      string * 1e3, plain * 1e3, ratio, kLimit, ratio <= kLimit ? "ok" : "OVER");
  return ratio <= kLimit ? 0 : 1;
}
