/*
 * Turns each DbgPrint call into one stored line, which DebugLines copies out and ClearDebugLines
 * drops, all under one lock; the log is never destroyed, so printing still works during process
 * exit.
 */
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "zelq/nt_host.h"

namespace {

struct DebugLog {
  std::mutex lock;
  std::vector<std::string> lines;
};

DebugLog& TheLog() {
  static DebugLog* log = new DebugLog;
  return *log;
}

}  // namespace

ULONG DbgPrint(PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures and uses up its argument list, hence the copy for it. A format
  // that fails or yields nothing is stored as an empty line.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
  va_end(args);
  DebugLog& log = TheLog();
  std::lock_guard<std::mutex> g(log.lock);
  log.lines.push_back(std::move(line));
  return 0;
}

namespace zelq::nt {

std::vector<std::string> DebugLines() {
  DebugLog& log = TheLog();
  std::lock_guard<std::mutex> g(log.lock);
  return log.lines;
}

void ClearDebugLines() {
  DebugLog& log = TheLog();
  std::lock_guard<std::mutex> g(log.lock);
  log.lines.clear();
}

}  // namespace zelq::nt
