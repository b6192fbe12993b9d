/*
 * Keeps the most recent played samples of each channel in a ring indexed by frame number modulo
 * kCapacity, and serves a selected block of them with its peak. A writer calls Begin, then Write
 * for the channels, then Played, which makes the frames readable. Select picks the range that
 * Block and Peak look at. Every change to the range or the contents raises selection_, and Measure
 * uses that to tell when a channel's cached peak and copy are out of date.
 */
#include "zelqbus/played_audio.h"

#include "zelqbus/signal_bank.h"

#include <algorithm>
#include <cmath>

namespace zelqbus {

namespace {
// 1 / 2^31 maps the int32 range onto -1.0 to 1.0: -2147483648 becomes -1.0 and 1073741824 becomes
// 0.5.
constexpr float kScale = 1.0f / 2147483648.0f;

void Convert(const int32_t* __restrict from, float* __restrict to, uint64_t n) {
  // Fixed-length chunks: vector code even where the count is unknown.
  constexpr uint64_t kChunk = 16;
  uint64_t k = 0;
  for (; k + kChunk <= n; k += kChunk)
    for (uint64_t j = 0; j < kChunk; ++j) to[k + j] = static_cast<float>(from[k + j]) * kScale;
  for (; k < n; ++k) to[k] = static_cast<float>(from[k]) * kScale;
}
}  // namespace

// A new channel count discards all history and restarts at frame 0; the same count leaves
// everything as it was.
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

// Ignores the whole call for an unknown channel, for frames already played, or for a span reaching
// more than kCapacity past end_.
void PlayedAudio::Write(uint32_t channel, uint64_t frame, const int32_t* samples, uint32_t count) {
  if (channel >= ring_.size() || frame < end_ || frame + count > end_ + kCapacity) return;
  Channel& c = ring_[channel];
  // At most two spans of the ring, where it wraps.
  for (uint64_t f = frame; f < frame + count;) {
    const uint64_t at = f % kCapacity;
    const uint64_t n = std::min<uint64_t>(frame + count - f, kCapacity - at);
    Convert(samples + (f - frame), c.ring.data() + at, n);
    f += n;
  }
  // Scans back for the last nonzero sample. loudUntil is the frame just after it, and an all-zero
  // write leaves the older mark in place.
  for (uint32_t k = count; k > 0; --k)
    if (samples[k - 1] != 0) {
      c.loudUntil = frame + k;
      break;
    }
  ++selection_;
}

// Advances the readable end; from_ follows so that at most kCapacity frames count as kept, since
// older ones are overwritten.
void PlayedAudio::Played(uint64_t end) {
  if (end < end_) return;
  end_ = end;
  from_ = std::max(from_, end_ > kCapacity ? end_ - kCapacity : 0);
  ++selection_;
}

// Near the clock's start the block keeps its full length: end 100 with length 256 selects frames 0
// to 256.
void PlayedAudio::Select(uint64_t end, uint32_t length) {
  length = std::min(length, kCapacity);
  uint64_t start = end >= length ? end - length : 0;
  if (start == start_ && start + length == stop_) return;
  start_ = start;
  stop_ = start + length;
  ++selection_;
}

// Returns whether the selected block holds sound. If the last nonzero sample lies before the
// block, it answers without reading the ring.
bool PlayedAudio::Measure(Channel& c) {
  if (c.selection == selection_) return c.peak > 0.0f;
  c.selection = selection_;
  c.peak = 0.0f;
  c.copied = false;
  const uint64_t from = std::max(start_, from_);
  const uint64_t to = std::min(stop_, end_);
  if (c.loudUntil <= from || from >= to) return false;
  // At most two spans of the ring, where it wraps.
  for (uint64_t f = from; f < to;) {
    const uint64_t at = f % kCapacity;
    const uint64_t n = std::min<uint64_t>(to - f, kCapacity - at);
    c.peak = std::max(c.peak, LargestMagnitude(c.ring.data() + at, n));
    f += n;
  }
  return c.peak > 0.0f;
}

// Returns nullptr for silence. Otherwise the pointer leads into the ring or the channel's own
// copy, so it must not be used past the next change to this object.
const float* PlayedAudio::Block(uint32_t channel) {
  if (channel >= ring_.size() || !Measure(ring_[channel])) return nullptr;
  Channel& c = ring_[channel];
  // A block played throughout that does not wrap is read in place.
  const uint64_t at = start_ % kCapacity;
  if (from_ <= start_ && stop_ <= end_ && at + (stop_ - start_) <= kCapacity) return c.ring.data() + at;
  if (!c.copied) {
    const uint64_t from = std::max(start_, from_);
    const uint64_t to = std::min(stop_, end_);
    // Frames of the selection that are not kept stay zero, so the caller still gets the full
    // length.
    c.block.assign(stop_ - start_, 0.0f);
    for (uint64_t f = from; f < to;) {
      const uint64_t in = f % kCapacity;
      const uint64_t n = std::min<uint64_t>(to - f, kCapacity - in);
      std::copy_n(c.ring.data() + in, n, c.block.data() + (f - start_));
      f += n;
    }
    c.copied = true;
  }
  return c.block.data();
}

float PlayedAudio::Peak(uint32_t channel) {
  if (channel >= ring_.size() || !Measure(ring_[channel])) return 0.0f;
  return ring_[channel].peak;
}

}  // namespace zelqbus
