/*
 * Chooses the host folder for the machine's state from the environment and tries to create it on
 * each call.
 */
#include "zelq/machine.h"

#include <cstdlib>

namespace zelq {

std::filesystem::path MachineRoot() {
  std::filesystem::path root;
  // Empty variables count as unset; HOME=/home/u alone gives /home/u/.local/state/zelq.
  if (const char* r = std::getenv("ZELQ_ROOT"); r && *r) {
    root = r;
  } else if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) {
    root = std::filesystem::path(x) / "zelq";
  } else {
    const char* home = std::getenv("HOME");
    root = std::filesystem::path(home && *home ? home : "/tmp") / ".local/state/zelq";
  }
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  return root;
}

std::filesystem::path RunDir() {
  auto dir = MachineRoot() / "run";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace zelq
