// The daemon's front-panel socket across a restart: a daemon that stops
// leaves a successor's socket alone. Peers that stall hold up no other, and
// a program hears why no answer came.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zelqbus/control_socket.h"

namespace zelqbus {
namespace {

using namespace std::chrono_literals;

int RawPeer(const std::string& sends) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, ControlSocketPath().c_str());
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  if (!sends.empty()) {
    EXPECT_EQ(send(fd, sends.data(), sends.size(), 0), static_cast<ssize_t>(sends.size()));
  }
  return fd;
}

// A peer that has neither been answered nor hung up on.
bool StillWaiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

TEST(ControlSocketTest, PeersThatStallHoldUpNoCommand) {
  std::filesystem::create_directories(ControlSocketPath().parent_path());
  ControlServer server([](const std::string& line) { return "did " + line + "\n"; },
                       {.connections = 64, .timeout = 600s});
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  // Connected first, so a server taking one peer at a time is held by them.
  int idle = RawPeer("");
  int trickling = RawPeer("he");
  std::string reply;
  ASSERT_TRUE(SendControl("list", &reply, &error)) << error;
  EXPECT_EQ(reply, "did list\n");
  // Another byte of its line, as a slow peer sends it.
  ASSERT_EQ(send(trickling, "l", 1, 0), 1);
  ASSERT_TRUE(SendControl("state 1", &reply, &error)) << error;
  EXPECT_EQ(reply, "did state 1\n");
  EXPECT_TRUE(StillWaiting(idle)) << "answered while the stalled peers wait";
  EXPECT_TRUE(StillWaiting(trickling));
  ASSERT_EQ(send(trickling, "p\n", 2, 0), 2);
  char answer[32] = {};
  EXPECT_GT(recv(trickling, answer, sizeof answer - 1, MSG_WAITALL), 0);
  EXPECT_STREQ(answer, "did help\n");
  close(idle);
  close(trickling);
}

TEST(ControlSocketTest, AProgramHearsWhyNoAnswerCame) {
  std::filesystem::create_directories(ControlSocketPath().parent_path());
  std::string reply, error;
  EXPECT_FALSE(SendControl("list", &reply, &error));
  EXPECT_EQ(error, "no zelqbusd answers on " + ControlSocketPath().string());

  // A listener that never answers, and one that hangs up at once.
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, ControlSocketPath().c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  EXPECT_FALSE(SendControl("list", &reply, &error, 100ms));
  EXPECT_EQ(error, "zelqbusd did not answer within 100 ms");
  std::thread hangUp([&] {
    int fd = accept(listener, nullptr, nullptr);  // the one left waiting above
    close(fd);
    fd = accept(listener, nullptr, nullptr);
    char line[8];
    (void)!recv(fd, line, sizeof line, 0);
    close(fd);
  });
  EXPECT_FALSE(SendControl("list", &reply, &error));
  EXPECT_EQ(error, "zelqbusd hung up without answering");
  hangUp.join();
  close(listener);
  unlink(ControlSocketPath().c_str());

  // An answer of nothing is still an answer.
  ControlServer quiet([](const std::string&) { return std::string(); });
  ASSERT_TRUE(quiet.Start(&error)) << error;
  EXPECT_TRUE(SendControl("log 0", &reply, &error)) << error;
  EXPECT_EQ(reply, "");
}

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
