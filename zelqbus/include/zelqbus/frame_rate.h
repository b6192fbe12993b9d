// The timecode frame rate and count format, and which client controls them.
// A client takes control before it changes the rate and gives it back after;
// while it holds control nobody else can change the rate.
#pragma once
#include <cstdint>

#include "zelqbus/status.h"

namespace zelqbus {

inline constexpr uint32_t kFrameRateCount = 4;
// Frames per second x 100 of rate and count-format indices 0-3.
inline constexpr uint32_t kFrameRateCodes[kFrameRateCount] = {2400, 2500, 2997, 3000};

class FrameRate {
 public:
  uint32_t Rate() const { return rate_; }
  uint32_t CountFormat() const { return format_; }
  uint32_t RateCode() const { return kFrameRateCodes[rate_]; }

  // kInUse while another client has control.
  Status Control(uint32_t client, bool on);
  Status Set(uint32_t client, uint32_t rate, uint32_t format);
  uint32_t Owner() const { return owner_; }
  // The client went away: control returns.
  void Drop(uint32_t client);

 private:
  uint32_t rate_ = 3;
  uint32_t format_ = 3;
  uint32_t owner_ = 0;
};

}  // namespace zelqbus
