// Test signals and the sample clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "zelqbus/clock_and_rates.h"
#include "zelqbus/engine_clock.h"
#include "zelqbus/test_signal.h"

namespace zelqbus {
namespace {

float PeakOf(const TestSignal& s, uint64_t start, uint32_t count, uint64_t seed = 1) {
  std::vector<float> x(count);
  s.Render(start, count, 48000, seed, x.data());
  float p = 0;
  for (float v : x) p = std::max(p, std::fabs(v));
  return p;
}

TEST(TestSignal, SineReachesItsLevelWhereverTheBlockStarts) {
  TestSignal sine{SignalKind::kSine, 0x4000, 1000};
  for (uint64_t start : {0ull, 12345ull, 1ull << 40}) EXPECT_NEAR(PeakOf(sine, start, 1600), 0.5, 1e-3) << start;
  std::vector<float> a(100), b(50);
  sine.Render(1000, 100, 48000, 0, a.data());
  sine.Render(1050, 50, 48000, 0, b.data());
  for (int i = 0; i < 50; ++i) EXPECT_NEAR(a[50 + i], b[i], 1e-5);
}

TEST(TestSignal, NoiseIsBoundedAndDependsOnlyOnPositionAndSeed) {
  TestSignal noise{SignalKind::kNoise, 0x8000, 0};
  std::vector<float> a(64), b(64), c(64);
  noise.Render(500, 64, 48000, 7, a.data());
  noise.Render(500, 64, 44100, 7, b.data());
  noise.Render(500, 64, 48000, 8, c.data());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_LE(PeakOf(noise, 0, 48000), 1.0f);
  EXPECT_GT(PeakOf(noise, 0, 48000), 0.99f);
}

TEST(TestSignal, SilenceAndLevelZeroAreSilent) {
  EXPECT_EQ(PeakOf({SignalKind::kSilence, 0x8000, 1000}, 0, 100), 0.0f);
  EXPECT_EQ(PeakOf({SignalKind::kSine, 0, 1000}, 0, 100), 0.0f);
  SignalKind k;
  EXPECT_TRUE(SignalKindFromName("noise", &k));
  EXPECT_EQ(k, SignalKind::kNoise);
  EXPECT_FALSE(SignalKindFromName("pink", &k));
}

TEST(EngineClock, SmallStepsAddUpExactly) {
  EngineClock clock(44100);
  for (int i = 0; i < 1000; ++i) clock.AdvanceMicroseconds(1000);
  EXPECT_EQ(clock.Samples(), 44100u);
  clock.SetRate(48000);
  clock.AdvanceMicroseconds(500000);
  EXPECT_EQ(clock.Samples(), 44100u + 24000u);
  EXPECT_EQ(clock.AdvanceSamples(10), 10u);
}

TEST(ClockAndRates, ListsEndWithZeroAndIdsAreNotIndices) {
  ClockAndRates rates{DriverConfig{}};
  uint32_t n = 0;
  while (rates.RateAt(n)) ++n;
  EXPECT_EQ(n, 6u);
  n = 0;
  while (rates.BufferSizeAt(n)) ++n;
  EXPECT_EQ(n, 6u);
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; rates.ClockSourceIdAt(i); ++i) ids.push_back(rates.ClockSourceIdAt(i));
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_NE(ids[0], 0u);
  EXPECT_NE(ids[1], 1u);
  std::string name;
  ASSERT_TRUE(rates.ClockSourceName(ids[5], &name).ok());
  EXPECT_EQ(name, "ADAT 9-Pin");
  EXPECT_EQ(rates.ClockSource(), ids[0]);
  EXPECT_EQ(rates.SetBufferSize(5).code, static_cast<int32_t>(Code::kBadParameter));
  EXPECT_EQ(rates.SetRate(0).code, static_cast<int32_t>(Code::kBadSampleRate));
}

}  // namespace
}  // namespace zelqbus
