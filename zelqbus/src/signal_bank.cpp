#include "zelqbus/signal_bank.h"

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

void SignalBank::Render(uint64_t end, uint32_t length, uint32_t rate) {
  if (fresh_ && end == end_ && length == length_ && rate == rate_) return;
  // A clock younger than a block still shows a whole block.
  uint64_t start = end >= length ? end - length : 0;
  uint32_t count = length;
  for (size_t i = 0; i < signals_.size(); ++i) {
    blocks_[i].resize(count);
    signals_[i].Render(start, count, rate, seed_ * 64 + i, blocks_[i].data());
  }
  fresh_ = true;
  end_ = end;
  length_ = length;
  rate_ = rate;
}

}  // namespace zelqbus
