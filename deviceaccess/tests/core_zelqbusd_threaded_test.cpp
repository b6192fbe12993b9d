// The core I/O layer against the stand-in bus driver in a process of its
// own: sign in, enumerate, a notification from an unplugged interface, the
// re-enumeration it asks for, and sign out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ApiRequests.h"
#include "DriverFlags.h"
#include "HardwarePnPListener.h"
#include "I_FWCoreIO.h"
#include "bus_daemon.h"
#include "child_process.h"
#include "zelq_test.h"

namespace {

using zelq::testing::ChildProcess;

// What the stand-in's front panel answers to one command line.
std::string Panel(const std::vector<std::string>& words) {
  int exitCode = -1;
  std::string reply = zelq::testing::FrontPanel(ZELQBUSCTL_PATH, words, &exitCode);
  EXPECT_EQ(exitCode, 0) << reply;
  return reply;
}

class AgainstZelqbusd : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriverFlagsForTest();
    daemon_ = std::make_unique<zelq::testing::BusDaemon>(ZELQBUSD_PATH, std::vector<std::string>{"--manual-clock"});
    ASSERT_TRUE(daemon_->Serving());
  }
  void TearDown() override {
    EndApiSession();
    Panel({"shutdown"});
    EXPECT_EQ(daemon_->process().Wait(), 0);
    ResetDriverFlagsForTest();
  }

  // The worker sets the bits on its own time; nothing else would tell.
  static bool AwaitFlags(int32_t bits) {
    return zelq::testing::AwaitCondition([bits] { return (ReadDriverFlags() & bits) == bits; });
  }

  std::unique_ptr<zelq::testing::BusDaemon> daemon_;
};

TEST_F(AgainstZelqbusd, SignInEnumerateNotifyAndSignOut) {
  auto listener = std::make_unique<HardwarePnPListener>(kSignInMixer | kSignInPosition);
  ASSERT_NE(CoreClientId(), 0u);
  std::string clients = Panel({"clients"});
  EXPECT_NE(clients.find("mode 1"), std::string::npos) << clients;
  EXPECT_NE(clients.find("primed mixer position"), std::string::npos) << clients;

  FWCoreDevice device(kFeatureMixer);
  ASSERT_EQ(device.DeviceCount(), 2u);  // the stand-in's default machine
  DeviceRecord first = device.GetCurrentDevice();
  EXPECT_EQ(first.deviceId, device.DeviceAt(0).deviceId);
  EXPECT_NE(first.name[0], 0);
  EXPECT_EQ(device.SampleRate(), 48000);
  EXPECT_EQ(device.BusCount(), 4);
  EXPECT_GT(device.GetMixInputCount(), 0);
  char name[32];
  device.GetChannelName(0, name, sizeof name, kChannelNameLong);
  EXPECT_STREQ(name, "Anlg 1");

  Panel({"unplug", "1"});
  ASSERT_TRUE(AwaitFlags(kFlagDeviceOffline | kFlagRefreshSoon)) << std::hex << ReadDriverFlags();
  EXPECT_EQ(device.GetMixInputCount(), 1) << "offline default";
  EXPECT_TRUE(device.UpdateDeviceList());
  EXPECT_EQ(ReadDriverFlags() & (kFlagDeviceOffline | kFlagDeviceListChanged), 0);
  ASSERT_EQ(device.DeviceCount(), 1u);
  EXPECT_NE(device.GetCurrentDevice().deviceId, first.deviceId);
  EXPECT_EQ(device.CurrentDeviceIndex(), 0);

  listener->CloseCoreClient();
  EXPECT_EQ(CoreClientId(), 0u);
  // Only the drivers' own sessions stay: they moved to the interface left.
  std::istringstream left(Panel({"clients"}));
  for (std::string line; std::getline(left, line);) EXPECT_NE(line.find("\"zelqbusd\""), std::string::npos) << line;
  listener.reset();
  EXPECT_FALSE(TakeSignOutFailure().has_value());
}

}  // namespace
