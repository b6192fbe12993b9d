#include "zelq/machine.h"

#include <cstdlib>
#include <string>

namespace zelq {
namespace {

// Makes a folder the first time this thread asks for it, rather than asking
// the file system on every call.
void MakeOnce(const std::filesystem::path& dir, std::string& made) {
  if (made == dir.native()) return;
  std::error_code ec;
  if (std::filesystem::create_directories(dir, ec) || std::filesystem::is_directory(dir, ec)) made = dir.native();
}

}  // namespace

std::filesystem::path MachineRoot() {
  std::filesystem::path root;
  if (const char* r = std::getenv("ZELQ_ROOT"); r && *r) {
    root = r;
  } else if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) {
    root = std::filesystem::path(x) / "zelq";
  } else {
    const char* home = std::getenv("HOME");
    root = std::filesystem::path(home && *home ? home : "/tmp") / ".local/state/zelq";
  }
  thread_local std::string made;
  MakeOnce(root, made);
  return root;
}

std::filesystem::path RunDir() {
  auto dir = MachineRoot() / "run";
  thread_local std::string made;
  MakeOnce(dir, made);
  return dir;
}

}  // namespace zelq
