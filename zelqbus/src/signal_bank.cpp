#include "zelqbus/signal_bank.h"

#include <algorithm>
#include <cmath>

namespace zelqbus {

SignalBank::SignalBank(uint32_t inputCount, uint64_t seed) : signals_(inputCount), blocks_(inputCount), seed_(seed) {}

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
    if (silent && peaks_[i] == 0.0f && blocks_[i].size() == count) continue;
    blocks_[i].resize(count);
    signal.Render(start, count, rate, seed_ * 64 + i, blocks_[i].data());
    float m = 0.0f;
    if (!silent)
      for (float s : blocks_[i]) m = std::max(m, std::fabs(s));
    peaks_[i] = m;
  }
  fresh_ = true;
  end_ = end;
  length_ = length;
  rate_ = rate;
}

}  // namespace zelqbus
