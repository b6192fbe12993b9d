// Closing, reopening and destroying the interface while the bus runs
// periods on a thread of its own.
#include <atomic>
#include <thread>

#include "gsif_fixture.h"

namespace brolvane::testing {
namespace {

class Streaming : public GsifTest {
 protected:
  void StartPeriods() {
    periods = std::thread([this] {
      while (!stop) runner->RunPeriod();
    });
  }
  void StopPeriods() {
    stop = true;
    periods.join();
  }
  std::atomic<bool> stop{false};
  std::thread periods;
};

TEST_F(Streaming, CloseAndReopenWhilePeriodsRun) {
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  StartPeriods();
  for (int round = 0; round < 20; ++round) {
    std::vector<ULONG> outs{static_cast<ULONG>(round % 10)}, ins{static_cast<ULONG>((round + 3) % 10)};
    ASSERT_EQ(Open(outs, ins, size), 0u);
    ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
    int wraps = calls.wraps;
    ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return calls.wraps > wraps; }));
    if (round % 2) {
      ASSERT_EQ(host->Command(gsif::kStopAudio, 0, nullptr), 0u);
    }
    ASSERT_EQ(host->Command(gsif::kCloseAudio, 0, nullptr), 0u);
  }
  StopPeriods();
  EXPECT_TRUE(runner->CanariesHeld());
}

TEST_F(Streaming, DestroyedWhilePeriodsRun) {
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  ASSERT_EQ(Open({0, 1}, {2}, size), 0u);
  ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
  StartPeriods();
  ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return calls.wraps > 2; }));
  host->Release();
  host = nullptr;
  EXPECT_EQ(zelq::nt::StopDevice(pdo), STATUS_SUCCESS);
  int wraps = calls.wraps;
  StopPeriods();
  runner->RunPeriod();
  EXPECT_EQ(runner->LastCalled(), 0u);
  EXPECT_EQ(calls.wraps, wraps);
}

}  // namespace
}  // namespace brolvane::testing
