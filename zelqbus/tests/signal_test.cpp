// Test signals and the sample clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "zelqbus/clock_and_rates.h"
#include "zelqbus/engine_clock.h"
#include "zelqbus/signal_bank.h"
#include "zelqbus/test_signal.h"

namespace zelqbus {
namespace {

// Renders test signals by absolute frame number and checks that the samples do not depend on how
// they are asked for: in one block or several, as plain samples or as runs of noise with ready
// peaks. The signal bank is held to the same rule, since its readings must match its rendered
// samples exactly. Later tests cover the summing of terms, the clock that turns microseconds into
// samples, and the lists of rates, buffer sizes and clock sources.
float PeakOf(const TestSignal& s, uint64_t start, uint32_t count, uint64_t seed = 1) {
  std::vector<float> x(count);
  s.Render(start, count, 48000, seed, x.data());
  float p = 0;
  for (float v : x) p = std::max(p, std::fabs(v));
  return p;
}

TEST(TestSignal, SineReachesItsLevelWhereverTheBlockStarts) {
  TestSignal sine{SignalKind::kSine, 0x4000, 1000};
  // Level 0x4000 of 0x8000 is an amplitude of 0.5. At 48000 a 1000 Hz sine repeats every 48
  // samples, so 1600 samples hold 33 whole periods and the peak is met from any start.
  for (uint64_t start : {0ull, 12345ull, 1ull << 40}) EXPECT_NEAR(PeakOf(sine, start, 1600), 0.5, 1e-3) << start;
  std::vector<float> a(100), b(50);
  sine.Render(1000, 100, 48000, 0, a.data());
  sine.Render(1050, 50, 48000, 0, b.data());
  // The second block starts 50 frames into the first, so a[50 + i] and b[i] are both frame 1050 +
  // i.
  for (int i = 0; i < 50; ++i) EXPECT_NEAR(a[50 + i], b[i], 1e-5);
}

TEST(TestSignal, NoiseIsBoundedAndDependsOnlyOnPositionAndSeed) {
  TestSignal noise{SignalKind::kNoise, 0x8000, 0};
  std::vector<float> a(64), b(64), c(64);
  noise.Render(500, 64, 48000, 7, a.data());
  // Only the rate differs from the first call, and the noise must not change with it.
  noise.Render(500, 64, 44100, 7, b.data());
  noise.Render(500, 64, 48000, 8, c.data());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_LE(PeakOf(noise, 0, 48000), 1.0f);
  EXPECT_GT(PeakOf(noise, 0, 48000), 0.99f);
}

// The meters mix noise and take its peak from its runs without rendering
// it, and the capture path renders spans that start anywhere: every way of
// reading a frame must give the same sample.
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
  // Runs from the one holding the first frame, across a change of the
  // run number's high half.
  for (uint64_t first : {uint64_t{base / kNoiseRun}, uint64_t{(1ull << 32) - 2}}) {
    // The second start lies 5 frames into its run, so that five runs' worth of samples touches six
    // runs, which is why six are fetched below.
    const uint64_t start = first == base / kNoiseRun ? base : first * kNoiseRun + 5;
    std::vector<float> rendered(5 * kNoiseRun);
    noise.Render(start, static_cast<uint32_t>(rendered.size()), 44100, 3, rendered.data());
    const float* values[6];
    float peaks[6];
    NoiseRuns(first, 6, 3, values, peaks);
    for (uint32_t r = 0; r < 6; ++r) {
      float want = 0;
      for (uint32_t k = 0; k < kNoiseRun; ++k) want = std::max(want, std::fabs(values[r][k]));
      EXPECT_EQ(peaks[r], want) << r;
    }
    for (uint32_t k = 0; k < rendered.size(); ++k) {
      const uint64_t frame = start + k;
      // Runs hold the noise before its level, so the amplitude is applied here. The frame's run
      // number less the first one picks the run, and the remainder picks the sample.
      ASSERT_EQ(rendered[k], noise.Amplitude() * values[frame / kNoiseRun - first][frame % kNoiseRun]) << k;
    }
  }
}

// What the meters read of a bank's block (noise as runs, the rest as
// rendered) is its samples, and its peak theirs, wherever the block's ends
// cut the clock's runs.
TEST(SignalBank, ReadingsAndPeaksAreTheRenderedSamples) {
  SignalBank bank(4, 9);
  ASSERT_TRUE(bank.Set(1, {SignalKind::kSine, 0x3000, 440}).ok());
  ASSERT_TRUE(bank.Set(2, {SignalKind::kNoise, 0x2000, 0}).ok());
  ASSERT_TRUE(bank.Set(3, {SignalKind::kNoise, 0x8000, 0}).ok());
  for (auto [end, length] :
       {std::pair{1600ull, 1600u}, {100ull, 1600u}, {(1ull << 38) + 33, 1470u}, {6400ull, 64u}, {6433ull, 64u}}) {
    bank.Render(end, length, 44100);
    ASSERT_EQ(bank.Length(), length);
    const uint64_t start = bank.Start();
    // A block longer than the time so far starts at frame 0 and keeps its length: end 100 with
    // length 1600 still gives 1600 samples.
    EXPECT_EQ(start, end >= length ? end - length : 0);
    for (uint32_t i = 0; i < 4; ++i) {
      const SignalBank::Reading r = bank.Read(i);
      const std::vector<float>& samples = bank.Samples(i);
      ASSERT_EQ(samples.size(), length);
      float peak = 0;
      for (uint32_t k = 0; k < length; ++k) {
        const uint64_t frame = start + k;
        // A reading has runs for noise and a block for the rest. Runs are aligned to the clock and
        // not to the block, so they are indexed by frame, while the block is indexed by k.
        const float x = r.runs ? r.runs[frame / kNoiseRun - start / kNoiseRun][frame % kNoiseRun] : r.block[k];
        ASSERT_EQ(r.factor * x, samples[k]) << i << " at " << end << "+" << k;
        peak = std::max(peak, std::fabs(samples[k]));
      }
      EXPECT_EQ(bank.Peak(i), peak) << i << " at " << end;
    }
  }
}

// Sums of terms: every sample the terms' sum in their order, whatever the
// count of samples (vector widths and what is left over).
TEST(SignalBank, SumsOfTermsAddInOrder) {
  std::vector<float> a(70), b(70), c(70);
  for (size_t k = 0; k < a.size(); ++k) {
    a[k] = std::sin(0.3f * static_cast<float>(k));
    // The large values make the order of adding visible. At k = 1 the terms are about 0.27, 5e7
    // and -5e7: in order, the first is lost in rounding and the sum is 0, while adding the last
    // two first would leave 0.27.
    b[k] = 1e8f * static_cast<float>(k % 3);
    c[k] = -1e8f * static_cast<float>(k % 3) + 0.1f;
  }
  const SampleTerm terms[] = {{a.data(), 0.7f, 1.3f}, {b.data(), 1.0f, 0.5f}, {c.data(), 0.5f, 1.0f}};
  for (uint32_t n : {0u, 3u, 4u, 31u, 32u, 33u, 64u, 70u}) {
    // The fill shows two mistakes: adding to what was there instead of replacing it, and writing
    // past the count, where out[n] must stay 42.
    std::vector<float> out(n + 1, 42.0f);
    SumTerms(terms, 3, n, out.data());
    for (uint32_t k = 0; k < n; ++k) {
      float want = 0.0f;
      for (const SampleTerm& t : terms) want += t.gain * (t.factor * t.x[k]);
      ASSERT_EQ(out[k], want) << n << " " << k;
    }
    EXPECT_EQ(out[n], 42.0f) << "nothing past the count";
  }
  float none[5] = {1, 1, 1, 1, 1};
  SumTerms(terms, 0, 5, none);
  for (float v : none) EXPECT_EQ(v, 0.0f);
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
  // Each step is 44.1 samples. Dropping the fraction would end at 44000, so the clock has to carry
  // it from step to step.
  for (int i = 0; i < 1000; ++i) clock.AdvanceMicroseconds(1000);
  EXPECT_EQ(clock.Samples(), 44100u);
  clock.SetRate(48000);
  clock.AdvanceMicroseconds(500000);
  EXPECT_EQ(clock.Samples(), 44100u + 24000u);
  // The result is the number of samples advanced, not the new position, which is 68110.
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
  // An id of 0 ends the list, so no clock source can have it as its id.
  for (uint32_t i = 0; rates.ClockSourceIdAt(i); ++i) ids.push_back(rates.ClockSourceIdAt(i));
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_NE(ids[0], 0u);
  EXPECT_NE(ids[1], 1u);
  std::string name;
  ASSERT_TRUE(rates.ClockSourceName(ids[5], &name).ok());
  EXPECT_EQ(name, "ADAT 9-Pin");
  EXPECT_EQ(rates.ClockSource(), ids[0]);
  // 5 is a valid index into the six buffer sizes but not a size itself, so passing an index by
  // mistake is refused.
  EXPECT_EQ(rates.SetBufferSize(5).code, static_cast<int32_t>(Code::kBadParameter));
  EXPECT_EQ(rates.SetRate(0).code, static_cast<int32_t>(Code::kBadSampleRate));
}

}  // namespace
}  // namespace zelqbus
