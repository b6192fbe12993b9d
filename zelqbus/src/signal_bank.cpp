/*
 * Produces blocks of test signal for each input, with their peaks, and holds the vector loops for
 * mixing and peak search. Render fixes the block's position, length and rate; most signals are
 * rendered at once, but noise only gets its runs looked up and is marked in pending_. Samples
 * renders such a block in full when it is first asked for, while Read can hand out the runs
 * directly. After Set, Render has to run again before blocks are read.
 */
#include "zelqbus/signal_bank.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sample_lanes.h"

namespace zelqbus {

// Works through 16 samples at a time, then 4, then singly: 23 samples take one wide step, one
// vector and 3 single samples. An empty range gives 0.
float LargestMagnitude(const float* x, size_t n) {
  using namespace lanes;
  // Partial maxima held in registers, four vectors apart so no one chain
  // sets the pace.
  Lanes m0{}, m1{}, m2{}, m3{};
  size_t k = 0;
  for (; k + 4 * kWidth <= n; k += 4 * kWidth) {
    m0 = Max(m0, Abs(Load(x + k)));
    m1 = Max(m1, Abs(Load(x + k + kWidth)));
    m2 = Max(m2, Abs(Load(x + k + 2 * kWidth)));
    m3 = Max(m3, Abs(Load(x + k + 3 * kWidth)));
  }
  for (; k + kWidth <= n; k += kWidth) m0 = Max(m0, Abs(Load(x + k)));
  float peak = Largest(Max(Max(m0, m1), Max(m2, m3)));
  for (; k < n; ++k) peak = std::max(peak, std::fabs(x[k]));
  return peak;
}

namespace {

// Terms over 8 vectors of samples, the partial sums held in registers.
void SumEight(const SampleTerm* terms, size_t count, size_t at, float* out) {
  using namespace lanes;
  // All eight sums start at zero, so with no terms the output is silence.
  Lanes s0{}, s1{}, s2{}, s3{}, s4{}, s5{}, s6{}, s7{};
  for (size_t t = 0; t < count; ++t) {
    const Lanes factor = Splat(terms[t].factor), gain = Splat(terms[t].gain);
    const float* x = terms[t].x + at;
    s0 += gain * (factor * Load(x));
    s1 += gain * (factor * Load(x + kWidth));
    s2 += gain * (factor * Load(x + 2 * kWidth));
    s3 += gain * (factor * Load(x + 3 * kWidth));
    s4 += gain * (factor * Load(x + 4 * kWidth));
    s5 += gain * (factor * Load(x + 5 * kWidth));
    s6 += gain * (factor * Load(x + 6 * kWidth));
    s7 += gain * (factor * Load(x + 7 * kWidth));
  }
  Store(out, s0);
  Store(out + kWidth, s1);
  Store(out + 2 * kWidth, s2);
  Store(out + 3 * kWidth, s3);
  Store(out + 4 * kWidth, s4);
  Store(out + 5 * kWidth, s5);
  Store(out + 6 * kWidth, s6);
  Store(out + 7 * kWidth, s7);
}

// Keeps the grouping gain * (factor * x) and the term order of SumEight, as float results depend
// on both.
void SumFour(const SampleTerm* terms, size_t count, size_t at, float* out) {
  using namespace lanes;
  Lanes sum{};
  for (size_t t = 0; t < count; ++t) sum += Splat(terms[t].gain) * (Splat(terms[t].factor) * Load(terms[t].x + at));
  Store(out, sum);
}

}  // namespace

// Splits n into steps of 32, 4 and 1 samples: 45 samples take one SumEight, three SumFour and one
// scalar step. All three add the terms in the same order, so a sample's place in the block does
// not change the formula.
void SumTerms(const SampleTerm* terms, size_t count, uint32_t n, float* out) {
  constexpr size_t kWide = 8 * lanes::kWidth;
  size_t k = 0;
  for (; k + kWide <= n; k += kWide) SumEight(terms, count, k, out + k);
  for (; k + lanes::kWidth <= n; k += lanes::kWidth) SumFour(terms, count, k, out + k);
  for (; k < n; ++k) {
    float sum = 0.0f;
    for (size_t t = 0; t < count; ++t) sum += terms[t].gain * (terms[t].factor * terms[t].x[k]);
    out[k] = sum;
  }
}

SignalBank::SignalBank(uint32_t inputCount, uint64_t seed)
    : signals_(inputCount), blocks_(inputCount), pending_(inputCount), runs_(inputCount), seed_(seed) {}

// Refuses a level above full scale and a sine without a frequency. Clearing fresh_ makes the next
// Render do its work even for the same block.
Status SignalBank::Set(uint32_t input, const TestSignal& signal) {
  if (input >= signals_.size() || signal.level > kFullScale ||
      (signal.kind == SignalKind::kSine && signal.frequency == 0))
    return Status::Error(Code::kBadParameter, file::kMixer);
  signals_[input] = signal;
  fresh_ = false;
  return Status::Ok();
}

// Renders any span without touching the stored block. False means silence or an unknown input, and
// out is then left unwritten, so the caller must not read it.
bool SignalBank::RenderSpan(uint32_t input, uint64_t start, uint32_t count, uint32_t rate, float* out) const {
  if (input >= signals_.size()) return false;
  const TestSignal& signal = signals_[input];
  if (signal.kind == SignalKind::kSilence || signal.level == 0 || rate == 0) return false;
  // Each input gets its own seed: bank seed 1 and input 3 give 67. Render and Samples use the same
  // formula, which keeps their noise the same; input numbers below 64 never collide with those of
  // another bank seed.
  signal.Render(start, count, rate, seed_ * 64 + input, out);
  return true;
}

// Although const, it fills the block of a pending noise input on first use and clears the mark, so
// later calls return the stored samples. An unknown input makes at() throw.
const std::vector<float>& SignalBank::Samples(uint32_t input) const {
  std::vector<float>& block = blocks_.at(input);
  if (pending_[input]) {
    block.resize(length_);
    signals_[input].Render(start_, length_, rate_, seed_ * 64 + input, block.data());
    pending_[input] = false;
  }
  return block;
}

SignalBank::Reading SignalBank::Read(uint32_t input) const {
  // Hands out the noise runs with the amplitude still to be applied. The first run may begin
  // before the block does, as runs start at multiples of kNoiseRun.
  if (pending_.at(input)) return {nullptr, runs_[input].data(), signals_[input].Amplitude()};
  return {Samples(input).data(), nullptr, 1.0f};
}

void SignalBank::Render(uint64_t end, uint32_t length, uint32_t rate) {
  // Asking again for the same block costs nothing unless Set was called in between.
  if (fresh_ && end == end_ && length == length_ && rate == rate_) return;
  // A clock younger than a block still shows a whole block.
  uint64_t start = end >= length ? end - length : 0;
  uint32_t count = length;
  peaks_.resize(signals_.size(), 0.0f);
  for (size_t i = 0; i < signals_.size(); ++i) {
    const TestSignal& signal = signals_[i];
    bool silent = signal.kind == SignalKind::kSilence || signal.level == 0 || rate == 0;
    // A silent block already rendered stays as it is.
    if (silent && peaks_[i] == 0.0f && !pending_[i] && blocks_[i].size() == count) continue;
    // Noise is put off until someone needs its samples. An empty block is excluded because start +
    // count - 1 below needs at least one sample.
    pending_[i] = !silent && signal.kind == SignalKind::kNoise && count > 0;
    if (pending_[i]) {
      const uint64_t first = start / kNoiseRun;
      // Counts every run the block touches. With runs of 64 samples, start 100 and count 256, the
      // first is 1 and the last 355 / 64 = 5, so 5 runs.
      const auto runs = static_cast<uint32_t>((start + count - 1) / kNoiseRun - first + 1);
      runs_[i].resize(runs);
      runPeaks_.resize(runs);
      NoiseRuns(first, runs, seed_ * 64 + i, runs_[i].data(), runPeaks_.data());
      // Whole runs have their peak; the block's ends may cut the first and last.
      float m = 0.0f;
      for (uint32_t r = 0; r < runs; ++r) {
        const uint64_t at = (first + r) * kNoiseRun;
        // The part of this run that lies inside the block; only a run cut by an end has to be
        // searched sample by sample.
        const uint64_t from = std::max(at, start), to = std::min(at + kNoiseRun, start + count);
        if (from == at && to == at + kNoiseRun)
          m = std::max(m, runPeaks_[r]);
        else
          m = std::max(m, LargestMagnitude(runs_[i][r] + (from - at), to - from));
      }
      // Scaling by a positive amplitude keeps which sample is largest.
      peaks_[i] = signal.Amplitude() * m;
      continue;
    }
    blocks_[i].resize(count);
    signal.Render(start, count, rate, seed_ * 64 + i, blocks_[i].data());
    peaks_[i] = silent ? 0.0f : LargestMagnitude(blocks_[i].data(), count);
  }
  // Kept for the early return above and for Samples, which renders a pending block later from
  // start_, length_ and rate_.
  fresh_ = true;
  end_ = end;
  start_ = start;
  length_ = length;
  rate_ = rate;
}

}  // namespace zelqbus
