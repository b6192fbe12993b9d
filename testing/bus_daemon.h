// zelqbusd in a process of its own on the test's machine, and its front
// panel zelqbusctl, for tests that run programs against the daemon.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace zelq::testing {

// The line zelqbusd prints once its device is there.
inline constexpr char kDaemonServing[] = "zelqbusd: serving ZelqFWA64";

class BusDaemon {
 public:
  // Starts the daemon: a helper name or a path, as ChildProcess takes it.
  BusDaemon(const std::string& program, const std::vector<std::string>& args);

  // Whether the daemon said it serves within timeoutMs (a hang guard).
  ::testing::AssertionResult Serving(int timeoutMs = kHangGuardMs);

  ChildProcess& process() { return process_; }

 private:
  ChildProcess process_;
};

// What the front panel (the zelqbusctl at that path) answered to one
// command line, a line each; its exit code in *exitCode.
std::string FrontPanel(const std::string& zelqbusctl, const std::vector<std::string>& words, int* exitCode);

}  // namespace zelq::testing
