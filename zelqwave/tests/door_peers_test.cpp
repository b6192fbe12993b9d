// The doors of zelqbusd in a process of its own, against many idle peers and
// against a daemon out of descriptors: the user's programs are still served.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "daemon_road.h"
#include "zelq_test.h"
#include "zelqbus/control_socket.h"
#include "zelqbus/door_client.h"

namespace zelqwave {
namespace {

using zelq::testing::ChildProcess;

// The answer's first line to one request, or what went wrong.
std::string Ask(const char* door, const std::string& request) {
  int fd = zelqbus::ConnectDoor(door);
  if (fd < 0) return "(no door)";
  std::string line, why;
  bool got = zelqbus::WriteAll(fd, request.data(), request.size()) && zelqbus::ReadDoorAnswer(fd, &line, &why);
  close(fd);
  return got ? line : "(" + why + ")";
}

size_t Answering(const std::vector<int>& peers) {
  size_t n = 0;
  for (int fd : peers) {
    pollfd p{fd, POLLIN, 0};
    n += poll(&p, 1, 0) != 0;
  }
  return n;
}

class DoorPeers : public zelq::testing::DaemonRoad {
 protected:
  // Idle peers are not timed out while the test looks.
  std::vector<std::string> DaemonArgs() const override { return {"--manual-clock", "--peer-timeout-ms", "3600000"}; }
  void TearDown() override {
    for (int fd : peers) close(fd);
    DaemonRoad::TearDown();
  }
  std::vector<int> peers;
};

TEST_F(DoorPeers, EachDoorAnswersWhileTwoThousandIdlePeersAreOpen) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = files.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  ASSERT_GE(files.rlim_max, 4200u);
  for (const char* door : {"wave.sock", "gsif.sock"})
    for (int i = 0; i < 2000; ++i) {
      peers.push_back(zelqbus::ConnectDoor(door));
      ASSERT_GE(peers.back(), 0) << door << " " << i;
    }
  ChildProcess list(ZELQWAVE_PATH, {"list"});
  EXPECT_EQ(list.ReadLine().substr(0, 44), "play     ZIZirovAOutput1    ZELQ Analog 1-2");
  EXPECT_EQ(list.Wait(), 0);
  EXPECT_EQ(Ask("gsif.sock", "stream\n").substr(0, 13), "error: stream");
  EXPECT_EQ(Answering(peers), 0u) << "the idle peers are still open, unanswered";
}

TEST_F(DoorPeers, TheWaveDoorServesOnAfterItsDescriptorsRanOut) {
  pid_t pid = Daemon().pid();
  size_t open = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++open;
  rlimit few{open + 16, open + 16};
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &few, nullptr), 0);
  for (int i = 0; i < 64; ++i) peers.push_back(zelqbus::ConnectDoor("wave.sock"));
  // Past the limit, peers are told so rather than left waiting.
  ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return Answering(peers) > 0; }));
  for (int fd : peers) {
    std::string line, why;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 1) {
      EXPECT_TRUE(zelqbus::ReadDoorAnswer(fd, &line, &why)) << why;
      EXPECT_EQ(line, "error: zelqbusd has no descriptor left for the wave devices");
    }
  }
  for (int fd : peers) close(fd);
  peers.clear();
  ChildProcess list(ZELQWAVE_PATH, {"list"});
  EXPECT_EQ(list.ReadLine().substr(0, 44), "play     ZIZirovAOutput1    ZELQ Analog 1-2");
  EXPECT_EQ(list.Wait(), 0);
}

}  // namespace
}  // namespace zelqwave
