// DriverFlags and the position block as the session's worker fills them from
// the driver's records while the UI thread reads and clears.
#include <atomic>
#include <cstring>
#include <thread>

#include "HardwarePnPListener.h"
#include "NotifySink.h"
#include "RecordDispatch.h"
#include "core_fixture.h"

namespace {

class DriverFlagsTest : public CoreIOTest {
 protected:
  // A record payload for one of the listener's callbacks: its descriptor,
  // then the data.
  static std::vector<uint8_t> Payload(uint64_t function, const HardwarePnPListener& listener, const void* data,
                                      size_t size) {
    std::vector<uint8_t> payload(sizeof(DriverRecord::payload), 0);
    CallbackDescriptor d{function, ApiAddress(&listener), 0};
    std::memcpy(payload.data(), &d, sizeof d);
    std::memcpy(payload.data() + kPayloadDataOffset, data, size);
    return payload;
  }

  void PostNotify(const HardwarePnPListener& listener, uint32_t flags) {
    uint32_t words[3] = {flags, 0x11, 0x22};
    Post(RecordNotify, Payload(CallbackAddress(&OnDriverNotification), listener, words, sizeof words));
  }

  void PostPosition(const HardwarePnPListener& listener, uint64_t samples) {
    uint8_t data[kPositionBlockSize];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
    std::memcpy(data, &samples, sizeof samples);
    Post(RecordPosition, Payload(CallbackAddress(&OnPositionNotification), listener, data, sizeof data));
  }

  void Post(uint32_t type, const std::vector<uint8_t>& payload) {
    while (!fake_->PostRingRecord(type, payload.data(), payload.size())) std::this_thread::yield();
  }

  // Returns once the worker has run every record posted before: the ring is
  // delivered in order, so the marker comes last.
  void AwaitDelivered() {
    size_t before = marker_.Received().size();
    auto payload = marker_.Payload(0);
    Post(RecordNotify, payload);
    ASSERT_TRUE(marker_.AwaitCount(before + 1));
  }

  NotifySink marker_;
};

TEST_F(DriverFlagsTest, EachNotificationSetsTheBitsOfItsFirstMatchingFlag) {
  HardwarePnPListener listener(kSignInMixer);
  struct Case {
    uint32_t notify;
    int32_t flags;
  };
  const Case cases[] = {
      {0x08, 0x14},   {0x18, 0x14},   {0x818, 0x14}, {0x10, 0x84},  {0x30, 0x84},
      {0x20, 0x04},   {0x100, 0x04},  {0x200, 0x04}, {0x400, 0x04}, {0xF20, 0x04},
      {0x800, 0x104}, {0x840, 0x104}, {0x40, 0x00},  {0x00, 0x00},  {0x1003, 0x00},
  };
  for (const Case& c : cases) {
    ClearDriverFlags(-1);
    PostNotify(listener, c.notify);
    AwaitDelivered();
    EXPECT_EQ(ReadDriverFlags(), c.flags) << std::hex << "notification 0x" << c.notify;
  }
  // Bits accumulate until the UI thread clears them.
  ClearDriverFlags(-1);
  SetDriverFlags(kFlagTalkbackSwitched);
  PostNotify(listener, NotifyOffline);
  PostNotify(listener, NotifyChanged800);
  AwaitDelivered();
  EXPECT_EQ(ReadDriverFlags(), 0x314);
  ClearDriverFlagsButDeviceBits();
  EXPECT_EQ(ReadDriverFlags(), 0x10);
}

TEST_F(DriverFlagsTest, APositionOfZeroKeepsTheLastPosition) {
  HardwarePnPListener listener(kSignInPosition);
  EXPECT_EQ(PositionSamples(), 0u);
  PostPosition(listener, 0x123456789Aull);
  AwaitDelivered();
  EXPECT_EQ(PositionSamples(), 0x123456789Aull);
  PostPosition(listener, 0);
  AwaitDelivered();
  EXPECT_EQ(PositionSamples(), 0x123456789Aull);
  EXPECT_EQ(OnPositionNotification(nullptr, nullptr, 0), 0u);  // no data: nothing
  EXPECT_EQ(PositionSamples(), 0x123456789Aull);
}

// The worker sets bits while the UI thread re-enumerates and clears the bits
// it handles: no bit the UI thread does not clear may be lost, and a
// position is never seen half written.
TEST_F(DriverFlagsTest, WorkerSetsWhileTheUiThreadClears) {
  interfaces_->Add(Mixer(0x100));
  FWCoreDevice device(kFeatureMixer);
  HardwarePnPListener listener(kSignInMixer | kSignInPosition);

  constexpr int kRecords = 3000;
  constexpr uint64_t kHalves = 0x0000000100000001ull;  // both halves equal in every position
  std::atomic<bool> done{false};
  std::thread driver([&] {
    const uint32_t cycle[] = {NotifyOffline, NotifyDevicesChanged, NotifyChanged20, NotifyChanged800, NotifyPedalKey};
    for (int i = 1; i <= kRecords; ++i) {
      PostNotify(listener, cycle[i % 5]);
      PostPosition(listener, kHalves * static_cast<uint64_t>(i));
    }
    done = true;
  });

  uint64_t last = 0;
  while (!done.load()) {
    device.UpdateDeviceList();
    ClearDriverFlags(kFlagRefreshSoon);
    uint64_t position = PositionSamples();
    EXPECT_EQ(position >> 32, position & 0xFFFFFFFFu);
    EXPECT_GE(position, last);
    last = position;
  }
  driver.join();
  AwaitDelivered();

  EXPECT_EQ(PositionSamples(), kHalves * kRecords);
  // 0x100 was set again and again and never cleared by the UI thread.
  EXPECT_EQ(ReadDriverFlags() & kFlagChanged800, kFlagChanged800);
  PostNotify(listener, NotifyOffline);
  AwaitDelivered();
  EXPECT_TRUE(device.UpdateDeviceList());
  EXPECT_EQ(ReadDriverFlags(), kFlagChanged800 | kFlagRefreshSoon);
}

}  // namespace
