/*
 * Checks that an overridden tick count stands still, even across a real Sleep, until it is
 * advanced, and that it follows real time once the override is cleared.
 */
#include <gtest/gtest.h>

#include "windows.h"
#include "zelq/clock.h"

TEST(TickCount, TestClockMovesOnlyWhenAdvancedAndWraps) {
  zelq::SetTickCountOverride(0xFFFFFFFFull - 5);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFAu);
  Sleep(5);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFAu);
  zelq::AdvanceTickCount(10);
  EXPECT_EQ(GetTickCount(), 4u);  // the 32-bit count wrapped
  EXPECT_EQ(GetTickCount64(), 0x100000004ull);
}

TEST(TickCount, RealClockIsMonotonic) {
  zelq::ClearTickCountOverride();
  ULONGLONG a = GetTickCount64();
  Sleep(3);
  EXPECT_GE(GetTickCount64(), a + 2);
}
