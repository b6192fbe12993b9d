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

#include <string>

namespace zelq {

// Settings of the simulated machine, in MachineRoot()/machine.conf as
// "key=value" lines (the Windows version, whether the user is an
// administrator, the table of Windows image names to programs of ours, ...).
// Missing keys give the fallback. Safe to use from several processes.
std::string MachineSetting(const std::string& key, const std::string& fallback = {});
void SetMachineSetting(const std::string& key, const std::string& value);

}  // namespace zelq
