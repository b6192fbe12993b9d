// A door connection's wait: woken by its stream's signal from any thread,
// by its peer's bytes and by its peer's going, and never by nothing.
#include "zelqbus/door_wake.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zelqbus {
namespace {

using namespace std::chrono_literals;

class DoorWakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_TRUE(wake.Valid());
  }
  void TearDown() override {
    for (int fd : ends)
      if (fd >= 0) close(fd);
  }
  int ends[2] = {-1, -1};  // the door's, the peer's
  DoorWake wake;
};

TEST_F(DoorWakeTest, ASignalIsKeptUntilTheNextWaitAndSignalsBetweenWaitsAreOne) {
  wake.Signal();
  wake.Signal();
  DoorWake::Ready ready = wake.Wait(ends[0], POLLIN, 0ms);
  EXPECT_TRUE(ready.signalled);
  EXPECT_EQ(ready.revents, 0);
  ready = wake.Wait(ends[0], POLLIN, 0ms);
  EXPECT_FALSE(ready.signalled) << "two signals before one wait wake it once";
  EXPECT_EQ(ready.revents, 0);
}

TEST_F(DoorWakeTest, ASignalFromAnotherThreadEndsAWaitWithoutLimit) {
  for (int round = 0; round < 100; ++round) {
    std::thread period([&] { wake.Signal(); });
    DoorWake::Ready ready = wake.Wait(ends[0], POLLIN);
    period.join();
    ASSERT_TRUE(ready.signalled) << round;
    ASSERT_FALSE(ready.HungUp());
  }
}

TEST_F(DoorWakeTest, ThePeersBytesAndItsGoingEndAWait) {
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  DoorWake::Ready ready = wake.Wait(ends[0], POLLIN);
  EXPECT_TRUE(ready.revents & POLLIN);
  EXPECT_FALSE(ready.signalled);
  EXPECT_FALSE(ready.HungUp());
  EXPECT_EQ(wake.Wait(ends[0], 0, 0ms).revents, 0) << "bytes not asked for wake nobody";

  // A peer that shuts its side for sending only still takes the answer.
  ASSERT_EQ(shutdown(ends[1], SHUT_WR), 0);
  ready = wake.Wait(ends[0], 0, 0ms);
  EXPECT_FALSE(ready.HungUp());

  close(ends[1]);
  ends[1] = -1;
  ready = wake.Wait(ends[0], 0);
  EXPECT_TRUE(ready.HungUp()) << "a peer that went ends a wait that asked for nothing";
}

}  // namespace
}  // namespace zelqbus
