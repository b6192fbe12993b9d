// The foot pedal: whether it sends keys, the key stored for each edge, and
// whether it is held down. Edge 0 is the press, edge 1 the release.
#pragma once
#include <array>
#include <cstdint>

#include "zelqbus/status.h"

namespace zelqbus {

enum PedalEdge : uint32_t { kPedalPressed = 0, kPedalReleased = 1 };

struct PedalKey {
  uint32_t parameter = 0;  // the key's message parameter, 0 = no key
  uint32_t word = 0;       // bit 0 CTRL, bit 1 ALT, bit 2 SHIFT, bits 8-15 virtual key
  bool operator==(const PedalKey&) const = default;
};

class Pedal {
 public:
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }

  // kBadParameter for an edge other than 0 and 1.
  Status SetKey(uint32_t edge, const PedalKey& key);
  Status Key(uint32_t edge, PedalKey* key) const;

  // The edge a press or release makes; false when the pedal is already there.
  bool Press();
  bool Release();
  bool Down() const { return down_; }

 private:
  bool enabled_ = false;
  bool down_ = false;
  std::array<PedalKey, 2> keys_{};
};

}  // namespace zelqbus
