// The test signals at an interface's mixer inputs, and their samples over
// the latest block of the sample clock (rendered once per block).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zelqbus/status.h"
#include "zelqbus/test_signal.h"

namespace zelqbus {

// The largest magnitude among n samples (0 for none).
float LargestMagnitude(const float* x, size_t n);

// One term of a sum of samples: gain * (factor * x[k]).
struct SampleTerm {
  const float* x;
  float factor;
  float gain;
};
// out[k] = the sum of the terms at k for k < n (0 without terms), added in
// the order given.
void SumTerms(const SampleTerm* terms, size_t count, uint32_t n, float* out);

class SignalBank {
 public:
  SignalBank(uint32_t inputCount, uint64_t seed);

  uint32_t Count() const { return static_cast<uint32_t>(signals_.size()); }
  // kBadParameter for an input past the count, a level above full scale, or
  // a sine without a frequency.
  Status Set(uint32_t input, const TestSignal& signal);
  const TestSignal& Get(uint32_t input) const { return signals_.at(input); }

  // Renders [end - length, end) (from 0 while end < length) at the rate
  // unless that block is the last one rendered; then Samples(i) holds input
  // i's block.
  void Render(uint64_t end, uint32_t length, uint32_t rate);
  const std::vector<float>& Samples(uint32_t input) const;
  uint32_t Length() const { return length_; }  // of the block rendered
  // How input i's block reads without rendering noise: sample k is
  // factor * block[k], or for noise factor * runs[r][f % kNoiseRun], f the
  // frame Start() + k and r = f / kNoiseRun - Start() / kNoiseRun.
  struct Reading {
    const float* block = nullptr;
    const float* const* runs = nullptr;
    float factor = 1.0f;
  };
  Reading Read(uint32_t input) const;
  // Where on the clock the block rendered starts.
  uint64_t Start() const { return start_; }
  // Input i's samples [start, start + count) into out, outside the block
  // the meters hear; false, writing nothing, for a silent input.
  bool RenderSpan(uint32_t input, uint64_t start, uint32_t count, uint32_t rate, float* out) const;
  // The largest magnitude of input i's block, 0 for a silent one.
  float Peak(uint32_t input) const { return peaks_.at(input); }

 private:
  std::vector<TestSignal> signals_;
  // Noise blocks are rendered only when Samples asks: the meters mix and
  // measure noise from its runs' values without them.
  mutable std::vector<std::vector<float>> blocks_;
  mutable std::vector<bool> pending_;
  std::vector<std::vector<const float*>> runs_;  // of a noise, over the block
  std::vector<float> runPeaks_;
  std::vector<float> peaks_;
  uint64_t seed_;
  bool fresh_ = false;
  uint64_t end_ = 0;
  uint32_t length_ = 0;
  uint32_t rate_ = 0;
  uint64_t start_ = 0;  // of the block rendered
};

}  // namespace zelqbus
