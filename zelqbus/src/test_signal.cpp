#include "zelqbus/test_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelqbus {

namespace {

uint64_t Mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

void RenderSine(double amplitude, uint32_t frequency, uint64_t start, uint32_t count, uint32_t rate, float* out) {
  // The phase at the block start is exact (integer arithmetic modulo the
  // rate); within the block a rotator steps it.
  uint64_t cycles = (static_cast<uint64_t>(frequency % rate) * (start % rate)) % rate;
  double phase = 2.0 * std::numbers::pi * static_cast<double>(cycles) / rate;
  double step = 2.0 * std::numbers::pi * static_cast<double>(frequency) / rate;
  double c = std::cos(phase), s = std::sin(phase);
  const double cs = std::cos(step), ss = std::sin(step);
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = static_cast<float>(amplitude * s);
    double nc = c * cs - s * ss;
    s = s * cs + c * ss;
    c = nc;
  }
}

}  // namespace

void TestSignal::Render(uint64_t start, uint32_t count, uint32_t rate, uint64_t seed, float* out) const {
  double amplitude = static_cast<double>(std::min(level, kFullScale)) / kFullScale;
  if (kind == SignalKind::kSilence || amplitude == 0.0 || rate == 0) {
    std::fill(out, out + count, 0.0f);
    return;
  }
  if (kind == SignalKind::kSine) {
    RenderSine(amplitude, frequency, start, count, rate, out);
    return;
  }
  const uint64_t base = Mix64(seed);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t h = Mix64(base ^ (start + i));
    double unit = static_cast<double>(h >> 11) / static_cast<double>(1ull << 52) - 1.0;  // [-1, 1)
    out[i] = static_cast<float>(amplitude * unit);
  }
}

bool SignalKindFromName(const std::string& name, SignalKind* kind) {
  if (name == "silence") *kind = SignalKind::kSilence;
  else if (name == "sine") *kind = SignalKind::kSine;
  else if (name == "noise") *kind = SignalKind::kNoise;
  else return false;
  return true;
}

const char* SignalKindName(SignalKind kind) {
  switch (kind) {
    case SignalKind::kSine: return "sine";
    case SignalKind::kNoise: return "noise";
    default: return "silence";
  }
}

}  // namespace zelqbus
