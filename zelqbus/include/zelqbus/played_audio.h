// What the computer played into an interface's outputs over the latest
// periods, kept on the sample clock so the meters can hear it beside the
// input signals. Only the last kCapacity frames are kept; frames nobody
// played (before the first period, in a gap between periods, after the
// streams stop) are silence.
#pragma once
#include <cstdint>
#include <vector>

namespace zelqbus {

class PlayedAudio {
 public:
  static constexpr uint32_t kCapacity = 8192;  // above a meter block at the highest rate

  uint32_t Channels() const { return static_cast<uint32_t>(ring_.size()); }
  // Forgets what was played when the channel count changes.
  void Resize(uint32_t channels);

  // One period: Begin at its first frame (one past the last period's end
  // leaves a silent gap), every channel's samples from a frame on in 32-bit
  // full scale, then Played with one past its last frame.
  void Begin(uint64_t frame);
  void Write(uint32_t channel, uint64_t frame, const int32_t* samples, uint32_t count);
  void Played(uint64_t end);

  // Chooses the block [end - length, end) ([0, length) while end < length,
  // as the input signals do); then
  // Block gives a channel's samples over it (full scale 1.0; valid until the
  // next change) and Peak their largest magnitude. A channel silent over the
  // block gives null and 0 without being read.
  void Select(uint64_t end, uint32_t length);
  const float* Block(uint32_t channel);
  uint32_t Length() const { return static_cast<uint32_t>(stop_ - start_); }
  float Peak(uint32_t channel);

 private:
  struct Channel {
    std::vector<float> ring = std::vector<float>(kCapacity);
    uint64_t loudUntil = 0;    // one past the last nonzero sample's frame
    std::vector<float> block;  // the selection's samples where the ring cannot give them in place
    bool copied = false;
    float peak = 0.0f;
    uint64_t selection = 0;  // the selection peak and block are for
  };
  // The channel's peak over the selection; false if it is silent there.
  bool Measure(Channel& c);

  std::vector<Channel> ring_;
  uint64_t from_ = 0;  // the frames [from_, end_) were played
  uint64_t end_ = 0;
  uint64_t start_ = 0, stop_ = 0;  // the selected block
  uint64_t selection_ = 0;
};

}  // namespace zelqbus
