// The machine's table of registered message names: run/messages, one
// "<number> <name>" line per name, changed under run/messages.lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "win32/errors.h"
#include "win32/registered_messages.h"
#include "zelq/ansi.h"
#include "zelq/machine.h"
#include "zelq/text.h"

namespace {

// Windows reserves 0xC000 to 0xFFFF for registered messages, which leaves room for 16384 names.
constexpr UINT kFirst = 0xC000;
constexpr UINT kLast = 0xFFFF;

UINT Register(const std::string& name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int lock = open((zelq::RunDir() / "messages.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The exclusive lock spans both the search and the append, so two processes holding it in turn
  // can't give one number to two names. Closing the descriptor releases it.
  if (lock >= 0) flock(lock, LOCK_EX);
  auto table = zelq::RunDir() / "messages";
  UINT next = kFirst, found = 0;
  {
    std::ifstream in(table);
    std::string line;
    while (!found && std::getline(in, line)) {
      size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      UINT number = static_cast<UINT>(std::stoul(line.substr(0, space)));
      // The name is everything after the first space, so it may hold spaces itself; case is
      // ignored.
      if (zelq::EqualsNoCase(line.substr(space + 1), name)) found = number;
      next = std::max(next, number + 1);
    }
  }
  // Once 0xFFFF is taken, next is 0x10000 and the call fails with 0.
  if (!found && next <= kLast) {
    // The temporary stream closes at the end of this statement, so the line is written out before
    // the lock goes.
    std::ofstream(table, std::ios::app) << next << ' ' << name << '\n';
    found = next;
  }
  if (lock >= 0) close(lock);
  if (!found) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return found;
}

// Line breaks would split a name's line; Windows names hold none anyway.
bool OneLine(const std::string& name) { return name.find_first_of("\r\n") == std::string::npos; }

}  // namespace

UINT RegisterWindowMessageA(LPCSTR name) {
  std::string text = name ? zelq::Utf8FromAnsi(name) : std::string();
  return OneLine(text) ? Register(text) : (SetLastError(ERROR_INVALID_PARAMETER), 0u);
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  std::string text = name ? zelq::Utf8FromUtf16(name) : std::string();
  return OneLine(text) ? Register(text) : (SetLastError(ERROR_INVALID_PARAMETER), 0u);
}
