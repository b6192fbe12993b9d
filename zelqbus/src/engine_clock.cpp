/*
 * Turns elapsed time into samples, carrying the remainder so that short steps lose nothing.
 */
#include "zelqbus/engine_clock.h"

namespace zelqbus {

namespace {
constexpr uint64_t kMicrosPerSecond = 1000000;
}

void EngineClock::SetRate(uint32_t sampleRate) {
  if (sampleRate == 0 || sampleRate == rate_) return;
  rate_ = sampleRate;
  carry_ = 0;
}

uint64_t EngineClock::AdvanceMicroseconds(uint64_t microseconds) {
  // At 44100 Hz, 1000 us gives 44 samples and carries 100000; ten such steps give exactly 441.
  uint64_t total = microseconds * rate_ + carry_;
  carry_ = total % kMicrosPerSecond;
  return AdvanceSamples(total / kMicrosPerSecond);
}

uint64_t EngineClock::AdvanceSamples(uint64_t samples) {
  samples_ += samples;
  return samples;
}

}  // namespace zelqbus
