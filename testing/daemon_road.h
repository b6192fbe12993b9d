// The fixture of the roads through zelqbusd: the daemon in a process of its
// own with a clock that moves only when the test says, its front panel's
// verbs through the control socket, files on the test's machine. The test
// links the bus library and is built with zelq_runs_daemon.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "bus_daemon.h"
#include "child_process.h"
#include "zelq/machine.h"
#include "zelqbus/control_socket.h"

namespace zelq::testing {

class DaemonRoad : public ::testing::Test {
 protected:
  // How the daemon is started; a road that needs it otherwise says so here.
  virtual std::vector<std::string> DaemonArgs() const { return {"--manual-clock"}; }

  void SetUp() override { StartDaemon(); }
  // A daemon the test did not end is shut down and must end cleanly.
  void TearDown() override {
    if (!daemon_) return;
    Panel("shutdown");
    EXPECT_EQ(daemon_->process().Wait(), 0) << "a clean shutdown";
  }

  // Starts a daemon, the first or one after the test ended the last.
  void StartDaemon() {
    daemon_ = std::make_unique<BusDaemon>(ZELQBUSD_PATH, DaemonArgs());
    ASSERT_TRUE(daemon_->Serving());
  }
  // Sends the daemon `signal` and answers its exit code (128 + a signal that
  // killed it); the road then has no daemon until it starts one.
  int EndDaemon(int signal) {
    EXPECT_EQ(kill(Daemon().pid(), signal), 0);
    int code = Daemon().Wait();
    daemon_.reset();
    return code;
  }
  ChildProcess& Daemon() { return daemon_->process(); }

  // The front panel's answer to one line.
  std::string Panel(const std::string& line) {
    std::string reply;
    EXPECT_TRUE(zelqbus::SendControl(line, &reply)) << line;
    return reply;
  }
  // Moves the clock until the program has ended, and answers its exit code;
  // a count of steps guards against a program that never does.
  int RunUntilEnded(ChildProcess& program) {
    for (int step = 0; step < 20000 && !program.Ended(0); ++step) Panel("advance 5");
    return program.Wait();
  }
  // A host path on the test's machine.
  static std::string File(const std::string& name) { return (MachineRoot() / name).string(); }

 private:
  std::unique_ptr<BusDaemon> daemon_;
};

}  // namespace zelq::testing
