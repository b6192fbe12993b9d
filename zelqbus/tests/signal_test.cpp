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

// The meters mix noise and take its peak without rendering it, and the
// capture path renders spans that start anywhere: every way of reading a
// frame must give the same sample.
TEST(TestSignal, EveryWayOfReadingAFrameGivesTheSameSample) {
  const TestSignal noise{SignalKind::kNoise, 0x5000, 0};
  const TestSignal sine{SignalKind::kSine, 0x5000, 997};
  const uint64_t base = (1ull << 35) + 7;
  std::vector<float> whole(700);
  for (const TestSignal& s : {noise, sine}) {
    s.Render(base, 700, 44100, 3, whole.data());
    for (auto [from, count] : {std::pair{0u, 700u}, {1u, 63u}, {57u, 64u}, {121u, 300u}, {699u, 1u}}) {
      std::vector<float> part(count);
      s.Render(base + from, count, 44100, 3, part.data());
      for (uint32_t k = 0; k < count; ++k) ASSERT_EQ(part[k], whole[from + k]) << SignalKindName(s.kind) << " " << from;
    }
  }
  noise.Render(base, 700, 44100, 3, whole.data());
  for (auto [from, count] : {std::pair{0u, 700u}, {5u, 59u}, {64u, 128u}, {130u, 3u}}) {
    std::vector<float> sum(count, 0.5f);
    ASSERT_TRUE(noise.AddNoise(base + from, count, 3, -0.25f, sum.data()));
    float peak = -1, want = 0;
    ASSERT_TRUE(noise.NoisePeak(base + from, count, 3, &peak));
    for (uint32_t k = 0; k < count; ++k) {
      ASSERT_EQ(sum[k], 0.5f + -0.25f * whole[from + k]) << from << "+" << k;
      want = std::max(want, std::fabs(whole[from + k]));
    }
    EXPECT_EQ(peak, want) << from;
  }
  float unused = 0;
  EXPECT_FALSE(sine.AddNoise(0, 10, 3, 1.0f, whole.data())) << "noise only";
  EXPECT_FALSE(sine.NoisePeak(0, 10, 3, &unused));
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
