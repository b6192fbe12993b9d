// Listing a key's subkeys with RegEnumKeyEx, one call per index as programs
// do, against stepping a SQLite cursor over the same rows of the same
// database. Prints the cost per call and ratio = call / cursor step for keys
// of 1k, 10k and 100k subkeys: flat when each call costs the same at any
// index.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "windows.h"
#include "zelq/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A key below HKCU\Software\Bench with `count` subkeys.
std::string MakeKey(int count) {
  std::string path = "Software\\Bench\\K" + std::to_string(count);
  HKEY parent;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent, nullptr))
    return {};
  for (int i = 0; i < count; ++i) {
    // Not in index order, so the ordering is the store's work.
    char name[32];
    std::snprintf(name, sizeof name, "Sub %07d", (i * 7919) % count);
    HKEY child;
    if (RegCreateKeyExA(parent, name, 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr)) return {};
    RegCloseKey(child);
  }
  RegCloseKey(parent);
  return path;
}

// Seconds per row of a plain cursor over the key's children, best of runs.
double CursorStep(const std::string& path, int count) {
  sqlite3* db = nullptr;
  auto file = zelq::MachineRoot() / "registry.db";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 0;
  // The key's row: walk the path as the store does.
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?", -1, &find, nullptr);
  int64_t id = 2;  // HKEY_CURRENT_USER
  size_t start = 0;
  for (;;) {
    size_t end = path.find('\\', start);
    std::string name = path.substr(start, end == std::string::npos ? end : end - start);
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    sqlite3_bind_int64(find, 1, id);
    sqlite3_bind_text(find, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(find) == SQLITE_ROW) id = sqlite3_column_int64(find, 0);
    sqlite3_reset(find);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  sqlite3_finalize(find);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM keys WHERE parent = ? ORDER BY folded", -1, &s, nullptr);
  double best = 1e9;
  for (int run = 0; run < 9; ++run) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(s, 1, id);
    int rows = 0;
    size_t bytes = 0;
    auto t0 = Clock::now();
    while (sqlite3_step(s) == SQLITE_ROW) {
      // A step that yields the name, as a listing needs it.
      auto* name = sqlite3_column_text(s, 0);
      bytes += static_cast<size_t>(sqlite3_column_bytes(s, 0)) + (name ? name[0] != 0 : 0);
      ++rows;
    }
    auto t1 = Clock::now();
    sqlite3_reset(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rows != count || bytes == 0) std::fprintf(stderr, "cursor saw %d rows\n", rows);
    best = std::min(best, Seconds(t1 - t0) / count);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return best;
}

// Seconds per RegEnumKeyExW call over every index in order, best of runs.
// A run that takes too long stops; the calls made so far give its figure.
double EnumerateCall(const std::string& path, int count, int* reached) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key)) return 0;
  double best = 1e9;
  *reached = count;
  // Best of several runs: the machine is shared. A slow run says enough alone.
  for (int run = 0; run < 9; ++run) {
    auto t0 = Clock::now();
    int i = 0;
    for (;; ++i) {
      char16_t name[64];
      DWORD size = 64;
      LSTATUS rc = RegEnumKeyExW(key, static_cast<DWORD>(i), name, &size, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc) {
        std::fprintf(stderr, "RegEnumKeyExW(%d) failed: %d\n", i, static_cast<int>(rc));
        break;
      }
      if ((i & 1023) == 1023 && Seconds(Clock::now() - t0) > 20) {
        *reached = i + 1;
        break;
      }
    }
    auto t1 = Clock::now();
    if (i != count && *reached == count) std::fprintf(stderr, "enumeration saw %d keys of %d\n", i, count);
    best = std::min(best, Seconds(t1 - t0) / std::max(i, 1));
    if (*reached != count || Seconds(t1 - t0) > 2) break;
  }
  RegCloseKey(key);
  return best;
}

}  // namespace

int main() {
  char dir[] = "/tmp/zelq-bench-registry-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("ZELQ_ROOT", dir, 1);
  std::printf("RegEnumKeyExW per call against a SQLite cursor step over the same rows\n");
  std::printf("%10s %14s %14s %8s\n", "subkeys", "call (us)", "step (us)", "ratio");
  for (int count : {1000, 10000, 100000}) {
    std::string path = MakeKey(count);
    if (path.empty()) {
      std::fprintf(stderr, "could not make %d keys\n", count);
      return 1;
    }
    double step = CursorStep(path, count);
    int reached = 0;
    double call = EnumerateCall(path, count, &reached);
    std::printf("%10d %14.3f %14.3f %8.2f", count, call * 1e6, step * 1e6, call / step);
    if (reached != count) std::printf("   (stopped after %d calls)", reached);
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("ratio = call / step; goal: at most 3 at every size\n");
  std::filesystem::remove_all(dir);
  return 0;
}
