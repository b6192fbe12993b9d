#include <gtest/gtest.h>

#include "MouseHoldOff.h"
#include "Ticks.h"
#include "zelq/clock.h"

namespace {

class MouseHoldOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zelq::SetTickCountOverride(1000);  // 60 ticks
    // Whatever an earlier test left: grab and release put it in a known state.
    MouseHoldOff::Grab();
    MouseHoldOff::Release();
  }
  void TearDown() override { zelq::ClearTickCountOverride(); }
  static void AtMs(uint64_t ms) { zelq::SetTickCountOverride(ms); }
};

TEST_F(MouseHoldOffTest, TicksAreSixtiethsInStepsOfSix) {
  const struct {
    uint64_t ms;
    int64_t ticks;
  } cases[] = {{0, 0}, {99, 0}, {100, 6}, {1099, 60}, {1100, 66}, {5'000'000'000ull, 300'000'000}};
  for (const auto& c : cases) {
    AtMs(c.ms);
    EXPECT_EQ(Ticks(), c.ticks) << c.ms;
  }
}

TEST_F(MouseHoldOffTest, ReleaseHoldsOffTenTicks) {
  EXPECT_TRUE(MouseHoldOff::Released());
  EXPECT_EQ(MouseHoldOff::ReleaseStamp(), 70);
  EXPECT_TRUE(MouseHoldOff::Active());
  AtMs(1100);  // 66
  EXPECT_TRUE(MouseHoldOff::Active());
  AtMs(1200);  // 72
  EXPECT_FALSE(MouseHoldOff::Active());
}

TEST_F(MouseHoldOffTest, HeldControlBlocksUntilReleased) {
  AtMs(10'000);  // 600, long past the stamp
  MouseHoldOff::Grab();
  EXPECT_FALSE(MouseHoldOff::Released());
  EXPECT_EQ(MouseHoldOff::ReleaseStamp(), 70) << "a grab from released leaves the stamp";
  EXPECT_TRUE(MouseHoldOff::Active());
  AtMs(60'000);
  EXPECT_TRUE(MouseHoldOff::Active());
  MouseHoldOff::Release();
  EXPECT_EQ(MouseHoldOff::ReleaseStamp(), 3610);
  EXPECT_TRUE(MouseHoldOff::Active());
  AtMs(60'200);
  EXPECT_FALSE(MouseHoldOff::Active());
}

TEST_F(MouseHoldOffTest, StampMovesOnlyWhileHeld) {
  AtMs(2000);               // 120
  MouseHoldOff::Release();  // an ordinary click's mouse-up
  EXPECT_EQ(MouseHoldOff::ReleaseStamp(), 70);
  MouseHoldOff::Grab();
  AtMs(3000);            // 180
  MouseHoldOff::Grab();  // a second press before any release
  EXPECT_EQ(MouseHoldOff::ReleaseStamp(), 190);
  EXPECT_FALSE(MouseHoldOff::Released());
}

// The model's start, held or not, leaves the hold-off released with its stamp
// ten ticks ahead, so the model's first read waits as after a release.
TEST_F(MouseHoldOffTest, TheModelsRestartHoldsItsFirstReadOffTenTicks) {
  HoldOffClient& model = MouseHoldOff::ForModel();
  for (bool held : {false, true}) {
    AtMs(10'000);  // 600
    if (held) MouseHoldOff::Grab();
    model.HoldOffRestart();
    EXPECT_TRUE(MouseHoldOff::Released()) << held;
    EXPECT_EQ(MouseHoldOff::ReleaseStamp(), 610) << held;
    EXPECT_TRUE(model.HoldOffActive()) << held;
    AtMs(10'100);  // 606
    EXPECT_TRUE(model.HoldOffActive()) << held;
    AtMs(10'200);  // 612
    EXPECT_FALSE(model.HoldOffActive()) << held;
  }
}

}  // namespace
