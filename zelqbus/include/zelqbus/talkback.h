// Talkback and listenback of an interface: each routes a microphone input
// to chosen destinations while the monitors there are dimmed; link makes
// listenback follow talkback.
#pragma once
#include <array>
#include <cstdint>

#include "zelqbus/model_catalog.h"
#include "zelqbus/status.h"

namespace zelqbus {

enum class TalkPath : uint8_t { kTalkback = 0, kListenback = 1 };

inline constexpr uint32_t kNoMicInput = 4095;
inline constexpr uint32_t kDimMin = 1;
inline constexpr uint32_t kDimMax = 128;  // 128 leaves the monitors at full level

class Talkback {
 public:
  Talkback(uint32_t inputCount, uint32_t destinationCount);

  // An input below the count, or kNoMicInput.
  Status SetMicInput(TalkPath path, uint32_t input);
  // The front panel's way: any value, even one the programs would not send.
  void ForceMicInput(TalkPath path, uint32_t input) { Path(path).mic = input; }
  uint32_t MicInput(TalkPath path) const { return Path(path).mic; }

  Status SetDim(TalkPath path, uint32_t dim);
  uint32_t Dim(TalkPath path) const { return Path(path).dim; }

  // Destinations are 0-based indices here.
  Status SetOutput(TalkPath path, uint32_t destination, uint32_t on);
  Status Output(TalkPath path, uint32_t destination, bool* on) const;
  bool FeedsDestinationNumber(TalkPath path, uint32_t number) const;  // 1-based, 0 = none

  // With link on, switching talkback switches listenback too.
  void SetOn(TalkPath path, bool on);
  bool On(TalkPath path) const { return Path(path).on; }
  void SetLink(bool on) { link_ = on; }
  bool Link() const { return link_; }

  bool operator==(const Talkback&) const = default;

 private:
  struct PathState {
    uint32_t mic = kNoMicInput;
    uint32_t dim = 64;
    std::array<bool, kMaxDestinations> outputs{};
    bool on = false;
    bool operator==(const PathState&) const = default;
  };
  PathState& Path(TalkPath p) { return paths_[static_cast<size_t>(p)]; }
  const PathState& Path(TalkPath p) const { return paths_[static_cast<size_t>(p)]; }

  uint32_t inputCount_;
  uint32_t destinationCount_;
  std::array<PathState, 2> paths_{};
  bool link_ = false;
};

}  // namespace zelqbus
