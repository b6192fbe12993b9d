// The signal a simulated input carries: silence, a sine, or noise. Samples
// depend only on their position on the sample clock, so any block of them
// is the same however time was stepped to reach it.
#pragma once
#include <cstdint>
#include <string>

namespace zelqbus {

enum class SignalKind : uint8_t { kSilence = 0, kSine = 1, kNoise = 2 };

inline constexpr uint32_t kFullScale = 0x8000;  // Q15 level of a full-scale peak

struct TestSignal {
  SignalKind kind = SignalKind::kSilence;
  uint32_t level = 0;         // peak, Q15 (0x8000 = full scale); capped there
  uint32_t frequency = 1000;  // hertz, sines only

  // Samples [start, start + count) at the rate, full scale = 1.0. The seed
  // keeps the noise of different inputs apart.
  void Render(uint64_t start, uint32_t count, uint32_t rate, uint64_t seed, float* out) const;

  bool operator==(const TestSignal&) const = default;
  // The level as a peak amplitude, full scale = 1.0.
  float Amplitude() const;
};

// Noise is made in runs of kNoiseRun frames aligned on the clock: frame f
// of a noise is its amplitude times value f % kNoiseRun of run f / kNoiseRun.
// NoiseRuns gives, for count runs from firstRun, each run's kNoiseRun values
// and their largest magnitude, so noise can be mixed and measured without
// being rendered.
inline constexpr uint32_t kNoiseRun = 64;
void NoiseRuns(uint64_t firstRun, uint32_t count, uint64_t seed, const float** values, float* peaks);

// "silence", "sine" or "noise"; false for any other name.
bool SignalKindFromName(const std::string& name, SignalKind* kind);
const char* SignalKindName(SignalKind kind);

}  // namespace zelqbus
