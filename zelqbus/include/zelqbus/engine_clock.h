// The sample clock of the simulated interfaces. Nothing in the engine reads
// the wall clock: the daemon advances this clock from real time, tests
// advance it by hand, and everything that moves (timecode, meters) follows it.
#pragma once
#include <cstdint>

namespace zelqbus {

class EngineClock {
 public:
  explicit EngineClock(uint32_t sampleRate = 48000) : rate_(sampleRate) {}

  // Samples since the machine started.
  uint64_t Samples() const { return samples_; }
  uint32_t Rate() const { return rate_; }

  // A new rate applies from now on; the position does not jump.
  void SetRate(uint32_t sampleRate);

  // Moves time on; answers the number of samples that elapsed. Fractions of
  // a sample carry over to the next call, so many small steps add up exactly.
  uint64_t AdvanceMicroseconds(uint64_t microseconds);
  uint64_t AdvanceSamples(uint64_t samples);

 private:
  uint64_t samples_ = 0;
  uint32_t rate_;
  uint64_t carry_ = 0;  // leftover of microseconds x rate, below one sample
};

}  // namespace zelqbus
