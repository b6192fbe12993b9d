// The simulated Windows machine: $ZELQ_ROOT and the folders in it.
#pragma once
#include <filesystem>

namespace zelq {

// $ZELQ_ROOT, else $XDG_STATE_HOME/zelq, else ~/.local/state/zelq. Created on
// first use. Read on every call so a test can switch machines.
std::filesystem::path MachineRoot();

// MachineRoot()/run: sockets, named-object locks, the desktop. Created on use.
std::filesystem::path RunDir();

}  // namespace zelq
