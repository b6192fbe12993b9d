#include "zelqbus/signal_bank.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sample_lanes.h"

namespace zelqbus {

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

void MixInto(float gain, const float* __restrict x, float* __restrict to, size_t n) {
  // Fixed-length chunks: vector code even where the count is unknown.
  constexpr size_t kChunk = 16;
  size_t k = 0;
  for (; k + kChunk <= n; k += kChunk)
    for (size_t j = 0; j < kChunk; ++j) to[k + j] += gain * x[k + j];
  for (; k < n; ++k) to[k] += gain * x[k];
}

SignalBank::SignalBank(uint32_t inputCount, uint64_t seed) : signals_(inputCount), blocks_(inputCount), pending_(inputCount), seed_(seed) {}

Status SignalBank::Set(uint32_t input, const TestSignal& signal) {
  if (input >= signals_.size() || signal.level > kFullScale ||
      (signal.kind == SignalKind::kSine && signal.frequency == 0))
    return Status::Error(Code::kBadParameter, file::kMixer);
  signals_[input] = signal;
  fresh_ = false;
  return Status::Ok();
}

bool SignalBank::RenderSpan(uint32_t input, uint64_t start, uint32_t count, uint32_t rate, float* out) const {
  if (input >= signals_.size()) return false;
  const TestSignal& signal = signals_[input];
  if (signal.kind == SignalKind::kSilence || signal.level == 0 || rate == 0) return false;
  signal.Render(start, count, rate, seed_ * 64 + input, out);
  return true;
}

const std::vector<float>& SignalBank::Samples(uint32_t input) const {
  std::vector<float>& block = blocks_.at(input);
  if (pending_[input]) {
    block.resize(length_);
    signals_[input].Render(start_, length_, rate_, seed_ * 64 + input, block.data());
    pending_[input] = false;
  }
  return block;
}

void SignalBank::AddScaled(uint32_t input, float gain, uint32_t from, uint32_t count, float* out) const {
  if (pending_.at(input) && signals_[input].AddNoise(start_ + from, count, seed_ * 64 + input, gain, out)) return;
  const std::vector<float>& block = Samples(input);
  if (from >= block.size()) return;
  MixInto(gain, block.data() + from, out, std::min<size_t>(count, block.size() - from));
}

void SignalBank::Render(uint64_t end, uint32_t length, uint32_t rate) {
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
    pending_[i] = !silent && signal.NoisePeak(start, count, seed_ * 64 + i, &peaks_[i]);
    if (pending_[i]) continue;
    blocks_[i].resize(count);
    signal.Render(start, count, rate, seed_ * 64 + i, blocks_[i].data());
    peaks_[i] = silent ? 0.0f : LargestMagnitude(blocks_[i].data(), count);
  }
  fresh_ = true;
  end_ = end;
  start_ = start;
  length_ = length;
  rate_ = rate;
}

}  // namespace zelqbus
