// The daemon's front-panel socket across a restart: a daemon that stops
// leaves a successor's socket alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "zelqbus/control_socket.h"

namespace zelqbus {
namespace {

TEST(ControlSocketTest, AStoppingDaemonLeavesItsSuccessorsSocket) {
  std::filesystem::create_directories(ControlSocketPath().parent_path());
  ControlServer old([](const std::string&) { return std::string("old"); });
  std::string error;
  ASSERT_TRUE(old.Start(&error)) << error;
  std::string reply;
  ASSERT_TRUE(SendControl("who", &reply));
  EXPECT_EQ(reply, "old");

  // The machine's run folder cleared while the old daemon shuts down, and
  // the new one started at once.
  ASSERT_EQ(unlink(ControlSocketPath().c_str()), 0);
  ControlServer successor([](const std::string&) { return std::string("new"); });
  ASSERT_TRUE(successor.Start(&error)) << error;
  old.Stop();

  ASSERT_TRUE(SendControl("who", &reply)) << "the successor still answers";
  EXPECT_EQ(reply, "new");
  successor.Stop();
  EXPECT_FALSE(std::filesystem::exists(ControlSocketPath())) << "its own socket goes with it";
}

}  // namespace
}  // namespace zelqbus
