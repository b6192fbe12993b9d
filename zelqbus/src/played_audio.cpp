#include "zelqbus/played_audio.h"

#include <algorithm>
#include <cmath>

namespace zelqbus {

namespace {
constexpr float kScale = 1.0f / 2147483648.0f;
}

void PlayedAudio::Resize(uint32_t channels) {
  if (channels == ring_.size()) return;
  ring_.assign(channels, Channel{});
  from_ = end_ = 0;
  ++selection_;
}

void PlayedAudio::Begin(uint64_t frame) {
  if (frame == end_) return;
  // A gap, or the clock went back: what was kept no longer joins on.
  from_ = end_ = frame;
  for (Channel& c : ring_) c.loudUntil = 0;
  ++selection_;
}

void PlayedAudio::Write(uint32_t channel, uint64_t frame, const int32_t* samples, uint32_t count) {
  if (channel >= ring_.size() || frame < end_ || frame + count > end_ + kCapacity) return;
  Channel& c = ring_[channel];
  for (uint32_t k = 0; k < count; ++k) {
    float v = static_cast<float>(samples[k]) * kScale;
    c.ring[(frame + k) % kCapacity] = v;
    if (v != 0.0f) c.loudUntil = frame + k + 1;
  }
}

void PlayedAudio::Played(uint64_t end) {
  if (end < end_) return;
  end_ = end;
  from_ = std::max(from_, end_ > kCapacity ? end_ - kCapacity : 0);
  ++selection_;
}

void PlayedAudio::Select(uint64_t end, uint32_t length) {
  length = std::min(length, kCapacity);
  uint64_t start = end >= length ? end - length : 0;
  if (start == start_ && start + length == stop_) return;
  start_ = start;
  stop_ = start + length;
  ++selection_;
}

bool PlayedAudio::Fill(Channel& c) {
  if (c.selection == selection_) return c.peak > 0.0f;
  c.selection = selection_;
  c.peak = 0.0f;
  const uint64_t from = std::max(start_, from_);
  const uint64_t to = std::min(stop_, end_);
  if (c.loudUntil <= from || from >= to) return false;
  c.block.assign(stop_ - start_, 0.0f);
  // At most two spans of the ring, where it wraps.
  for (uint64_t f = from; f < to;) {
    const uint64_t at = f % kCapacity;
    const uint64_t n = std::min<uint64_t>(to - f, kCapacity - at);
    std::copy_n(c.ring.data() + at, n, c.block.data() + (f - start_));
    f += n;
  }
  float peak = 0.0f;
  for (float v : c.block) peak = std::max(peak, std::fabs(v));
  c.peak = peak;
  return peak > 0.0f;
}

const float* PlayedAudio::Block(uint32_t channel) {
  if (channel >= ring_.size() || !Fill(ring_[channel])) return nullptr;
  return ring_[channel].block.data();
}

float PlayedAudio::Peak(uint32_t channel) {
  if (channel >= ring_.size() || !Fill(ring_[channel])) return 0.0f;
  return ring_[channel].peak;
}

}  // namespace zelqbus
