/*
 * Runs the daemon as a child and judges it by its first line; each front panel command is a child
 * whose output is collected.
 */
#include "bus_daemon.h"

namespace zelq::testing {

BusDaemon::BusDaemon(const std::string& program, const std::vector<std::string>& args) : process_(program, args) {}

::testing::AssertionResult BusDaemon::Serving(int timeoutMs) {
  std::string line = process_.ReadLine(timeoutMs);
  if (line == kDaemonServing) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "zelqbusd said \"" << line << "\"";
}

std::string FrontPanel(const std::string& zelqbusctl, const std::vector<std::string>& words, int* exitCode) {
  ChildProcess ctl(zelqbusctl, words);
  std::string reply;
  // ReadLine answers empty at the end, on a timeout and for a blank line; each ends the reply.
  for (std::string line = ctl.ReadLine(); !line.empty(); line = ctl.ReadLine()) reply += line + "\n";
  *exitCode = ctl.Wait();
  return reply;
}

}  // namespace zelq::testing
