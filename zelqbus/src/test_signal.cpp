#include "zelqbus/test_signal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zelqbus {

namespace {

// Samples are made in runs of kRun frames aligned on the clock, so a frame's
// sample never depends on where the block holding it starts.
constexpr uint32_t kRun = kNoiseRun;

uint32_t Mix32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// Noise: each run of frames reads kRun consecutive values of a fixed table of
// uniform values in [-1, 1], from a place hashed from the seed and the run.
// A per-sample hash costs several times the whole meter budget without a
// vector multiply of 32-bit lanes; a scaled copy costs next to nothing.
constexpr uint32_t kNoiseTable = 1u << 14;

struct Noise {
  std::array<float, kNoiseTable + kRun> values;
  std::array<float, kNoiseTable> runPeak;  // largest magnitude of the run read from each place
};

const Noise& NoiseTable() {
  static const Noise* noise = [] {
    auto* n = new Noise;
    for (uint32_t i = 0; i < n->values.size(); ++i)
      n->values[i] = static_cast<float>(static_cast<int32_t>(Mix32(i ^ 0x5BD1E995u))) * (1.0f / 2147483648.0f);
    for (uint32_t i = 0; i < kNoiseTable; ++i) {
      float m = 0.0f;
      for (uint32_t k = 0; k < kRun; ++k) m = std::max(m, std::fabs(n->values[i + k]));
      n->runPeak[i] = m;
    }
    return n;
  }();
  return *noise;
}

uint32_t NoiseKey(uint64_t seed) {
  return Mix32(static_cast<uint32_t>(seed) ^ Mix32(static_cast<uint32_t>(seed >> 32) + 0x9E3779B9u));
}

// The place run reads from is NoiseOffset(RunKey(key, run), run).
uint32_t RunKey(uint32_t key, uint64_t run) { return Mix32(static_cast<uint32_t>(run >> 32) ^ key); }
uint32_t NoiseOffset(uint32_t runKey, uint64_t run) {
  return Mix32(static_cast<uint32_t>(run) ^ runKey) & (kNoiseTable - 1);
}

// Calls visit(i, values, n) for the spans of the table that samples
// [start, start + count) scale, i the first sample's index in the block.
template <typename Visit>
void NoiseSpans(uint64_t start, uint32_t count, uint64_t seed, Visit visit) {
  const uint32_t key = NoiseKey(seed);
  uint64_t high = start / kRun >> 32;
  uint32_t runKey = RunKey(key, start / kRun);
  for (uint32_t i = 0; i < count;) {
    const uint64_t frame = start + i;
    const uint32_t at = static_cast<uint32_t>(frame % kRun);
    if (frame / kRun >> 32 != high) {
      high = frame / kRun >> 32;
      runKey = RunKey(key, frame / kRun);
    }
    const uint32_t offset = NoiseOffset(runKey, frame / kRun);
    const uint32_t n = std::min(kRun - at, count - i);
    visit(i, offset + at, n);
    i += n;
  }
}

void ScaledRun(float amplitude, const float* __restrict from, float* __restrict to) {
  for (uint32_t k = 0; k < kRun; ++k) to[k] = amplitude * from[k];
}

void RenderNoise(float amplitude, uint64_t start, uint32_t count, uint64_t seed, float* out) {
  const float* table = NoiseTable().values.data();
  NoiseSpans(start, count, seed, [&](uint32_t i, uint32_t from, uint32_t n) {
    if (n == kRun) return ScaledRun(amplitude, table + from, out + i);
    for (uint32_t k = 0; k < n; ++k) out[i + k] = amplitude * table[from + k];
  });
}

// sin(2 pi u) for u in [-0.5, 0.5]: folded onto [0, pi/2], then a series
// good to float precision there.
inline float SinTurns(float u) {
  float a = std::fabs(u);
  a = std::min(a, 0.5f - a);
  const float x = a * static_cast<float>(2.0 * std::numbers::pi);
  const float x2 = x * x;
  float p = -1.0f / 39916800.0f;
  p = p * x2 + 1.0f / 362880.0f;
  p = p * x2 - 1.0f / 5040.0f;
  p = p * x2 + 1.0f / 120.0f;
  p = p * x2 - 1.0f / 6.0f;
  p = p * x2 + 1.0f;
  const float s = p * x;
  return u < 0.0f ? -s : s;
}

// u wrapped into [-0.5, 0.5) turns, for u >= 0.
inline float Wrap(float u) { return u - static_cast<float>(static_cast<int32_t>(u + 0.5f)); }

// sin(a + k step) = sin a cos(k step) + cos a sin(k step): each run of kRun
// frames starts from the exact phase at its first frame (integer arithmetic
// modulo the rate) and adds the step's multiples from tables made once per
// block, so a frame's sample is the same whichever block holds it.
void SineRun(float sinA, float cosA, const float* __restrict cosK, const float* __restrict sinK,
             float* __restrict out) {
  for (uint32_t k = 0; k < kRun; ++k) out[k] = sinA * cosK[k] + cosA * sinK[k];
}

void RenderSine(float amplitude, uint32_t frequency, uint64_t start, uint32_t count, uint32_t rate, float* out) {
  const uint64_t f = frequency % rate;
  const float inverse = 1.0f / static_cast<float>(rate);
  const float step = static_cast<float>(f) * inverse;
  std::array<float, kRun> cosK, sinK, run;
  for (uint32_t k = 0; k < kRun; ++k) {
    const float t = static_cast<float>(k) * step;
    sinK[k] = SinTurns(Wrap(t));
    cosK[k] = SinTurns(Wrap(t + 0.25f));
  }
  uint64_t first = start - start % kRun;
  uint64_t cycles = (f * (first % rate)) % rate;
  const uint64_t advance = (f * kRun) % rate;
  // The runs' first phases a batch at a time, so their sines come out of
  // one vector loop rather than a scalar series per run.
  constexpr uint32_t kBatch = 32;
  std::array<float, kBatch> phase, sinA, cosA;
  for (uint64_t r = first; r < start + count;) {
    uint32_t runs = 0;
    for (; runs < kBatch && r + uint64_t{runs} * kRun < start + count; ++runs) {
      phase[runs] = static_cast<float>(cycles) * inverse;
      cycles += advance;
      if (cycles >= rate) cycles -= rate;
    }
    std::fill(phase.begin() + runs, phase.end(), 0.0f);
    for (uint32_t j = 0; j < kBatch; ++j) {
      sinA[j] = amplitude * SinTurns(Wrap(phase[j]));
      cosA[j] = amplitude * SinTurns(Wrap(phase[j] + 0.25f));
    }
    for (uint32_t j = 0; j < runs; ++j, r += kRun) {
      const uint64_t from = std::max(r, start), to = std::min(r + kRun, start + count);
      if (from == r && to == r + kRun) {
        SineRun(sinA[j], cosA[j], cosK.data(), sinK.data(), out + (r - start));
        continue;
      }
      SineRun(sinA[j], cosA[j], cosK.data(), sinK.data(), run.data());
      std::copy(run.data() + (from - r), run.data() + (to - r), out + (from - start));
    }
  }
}

}  // namespace

void TestSignal::Render(uint64_t start, uint32_t count, uint32_t rate, uint64_t seed, float* out) const {
  const float amplitude = Amplitude();
  if (kind == SignalKind::kSilence || amplitude == 0.0f || rate == 0) {
    std::fill(out, out + count, 0.0f);
    return;
  }
  if (kind == SignalKind::kSine)
    RenderSine(amplitude, frequency, start, count, rate, out);
  else
    RenderNoise(amplitude, start, count, seed, out);
}

float TestSignal::Amplitude() const { return static_cast<float>(std::min(level, kFullScale)) / kFullScale; }

void NoiseRuns(uint64_t firstRun, uint32_t count, uint64_t seed, const float** values, float* peaks) {
  const Noise& noise = NoiseTable();
  const uint32_t key = NoiseKey(seed);
  uint64_t high = firstRun >> 32;
  uint32_t runKey = RunKey(key, firstRun);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t run = firstRun + i;
    if (run >> 32 != high) {
      high = run >> 32;
      runKey = RunKey(key, run);
    }
    const uint32_t offset = NoiseOffset(runKey, run);
    values[i] = noise.values.data() + offset;
    peaks[i] = noise.runPeak[offset];
  }
}

bool SignalKindFromName(const std::string& name, SignalKind* kind) {
  if (name == "silence")
    *kind = SignalKind::kSilence;
  else if (name == "sine")
    *kind = SignalKind::kSine;
  else if (name == "noise")
    *kind = SignalKind::kNoise;
  else
    return false;
  return true;
}

const char* SignalKindName(SignalKind kind) {
  switch (kind) {
    case SignalKind::kSine:
      return "sine";
    case SignalKind::kNoise:
      return "noise";
    default:
      return "silence";
  }
}

}  // namespace zelqbus
