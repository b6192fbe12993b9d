#include "zelqbus/signal_bank.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelqbus {

float LargestMagnitude(const float* x, size_t n) {
  // Lanes of partial maxima the compiler keeps in vector registers.
  constexpr size_t kLanes = 16;
  std::array<float, kLanes> m{};
  size_t k = 0;
  for (; k + kLanes <= n; k += kLanes)
    for (size_t j = 0; j < kLanes; ++j) m[j] = std::max(m[j], std::fabs(x[k + j]));
  for (; k < n; ++k) m[0] = std::max(m[0], std::fabs(x[k]));
  float peak = 0.0f;
  for (float v : m) peak = std::max(peak, v);
  return peak;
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

void SignalBank::AddScaled(uint32_t input, float gain, float* out) const {
  if (pending_.at(input) && signals_[input].AddNoise(start_, length_, seed_ * 64 + input, gain, out)) return;
  const std::vector<float>& block = Samples(input);
  const float* __restrict x = block.data();
  float* __restrict to = out;
  const size_t n = block.size();
  // Fixed-length chunks: vector code even where the count is unknown.
  constexpr size_t kChunk = 16;
  size_t k = 0;
  for (; k + kChunk <= n; k += kChunk)
    for (size_t j = 0; j < kChunk; ++j) to[k + j] += gain * x[k + j];
  for (; k < n; ++k) to[k] += gain * x[k];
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
