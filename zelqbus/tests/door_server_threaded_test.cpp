// A door of the daemon against peers that stall, flood or cannot be given a
// thread: the others are served, and every refused peer hears why.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "zelq/machine.h"
#include "zelq_test.h"
#include "zelqbus/door_client.h"
#include "zelqbus/door_server.h"

namespace zelqbus {
namespace {

using namespace std::chrono_literals;

// A peer that has neither been answered nor hung up on.
bool StillWaiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

std::string Answer(int fd) {
  std::string line, why;
  if (!ReadDoorAnswer(fd, &line, &why)) return "(" + why + ")";
  return line;
}

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(zelq::RunDir()); }
  void TearDown() override {
    door->Stop();
    for (int fd : peers) close(fd);
  }
  // Echoes the line and the four bytes after it; a line "big" is answered
  // with more than a socket holds.
  void Start(const PeerLimits& limits) {
    std::string error;
    ASSERT_TRUE(door->Start(
        "test.sock", "the test door",
        [](int fd, const std::string& line) {
          if (line == "big") {
            std::string lots(8 << 20, 'x');
            WriteAll(fd, lots.data(), lots.size());
            return;
          }
          char rest[5] = {};
          if (line == "rest" && recv(fd, rest, 4, MSG_WAITALL) != 4) return;
          std::string reply = "got " + line + (rest[0] ? std::string("|") + rest : "") + "\n";
          WriteAll(fd, reply.data(), reply.size());
        },
        &error, limits))
        << error;
  }
  int Peer(const std::string& sends = "") {
    int fd = ConnectDoor("test.sock");
    EXPECT_GE(fd, 0);
    if (!sends.empty()) {
      EXPECT_TRUE(WriteAll(fd, sends.data(), sends.size()));
    }
    peers.push_back(fd);
    return fd;
  }

  std::unique_ptr<DoorServer> door = std::make_unique<DoorServer>();
  std::vector<int> peers;
};

TEST_F(DoorTest, TheServiceGetsTheLineAndWhatFollowsIt) {
  Start({});
  // In one write, and a byte at a time.
  EXPECT_EQ(Answer(Peer("rest\nABCD")), "got rest|ABCD");
  int slow = Peer();
  for (char c : std::string("rest\nWXYZ")) ASSERT_TRUE(WriteAll(slow, &c, 1));
  EXPECT_EQ(Answer(slow), "got rest|WXYZ");
}

TEST_F(DoorTest, PeersThatStallHoldUpNobody) {
  Start({.connections = 100, .timeout = 600s});
  int idle = Peer();
  int trickling = Peer("li");
  int notReading = Peer("big\n");
  // Its answer has begun and fills the socket: its thread waits to write.
  ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return !StillWaiting(notReading); }));
  EXPECT_EQ(Answer(Peer("one\n")), "got one");
  ASSERT_TRUE(WriteAll(trickling, "s", 1));
  EXPECT_EQ(Answer(Peer("two\n")), "got two");
  EXPECT_TRUE(StillWaiting(idle));
  EXPECT_TRUE(StillWaiting(trickling));
}

TEST_F(DoorTest, APeerRefusedHearsWhyAndTheNextIsServed) {
  struct Case {
    const char* what;
    PeerLimits limits;
    int threadFailures;  // threads that cannot be made, first
    int openBefore;      // idle peers connected first
    std::string sends;
    std::string heard;
  };
  const Case cases[] = {
      {"silent too long", {.connections = 100, .timeout = 50ms}, 0, 0, "", "error: no request within 50 ms"},
      {"past the limit",
       {.connections = 2, .timeout = 600s},
       0,
       2,
       "",  // refused on arrival: a line sent could meet the hang-up
       "error: too many connections to the test door"},
      {"line too long", {}, 0, 0, std::string(5000, 'a'), "error: request line too long"},
      {"no thread", {}, 1, 0, "x\n", "error: zelqbusd cannot take another connection to the test door now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int failures = c.threadFailures;
    door->MakeThreadsWith([&failures](std::function<void()> body) {
      if (failures-- > 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      std::thread(std::move(body)).detach();
    });
    Start(c.limits);
    std::vector<int> before;
    for (int i = 0; i < c.openBefore; ++i) before.push_back(Peer());
    int refused = Peer(c.sends);
    EXPECT_EQ(Answer(refused), c.heard);
    std::string line, why;
    EXPECT_FALSE(ReadDoorAnswer(refused, &line, &why)) << "hung up on after it";
    for (int fd : before) close(fd);
    std::erase_if(peers, [&](int fd) { return std::find(before.begin(), before.end(), fd) != before.end(); });
    // The door lets the closed peers go when its loop sees them hang up.
    EXPECT_TRUE(zelq::testing::AwaitCondition([&] {
      int fd = ConnectDoor("test.sock");
      (void)!WriteAll(fd, "next\n", 5);
      const std::string heard = Answer(fd);
      close(fd);
      return heard == "got next";
    }));
    door->Stop();
    door = std::make_unique<DoorServer>();
  }
}

}  // namespace
}  // namespace zelqbus
