// The device presets stored in an interface: each slot holds a whole mixer
// and a name. Every slot exists from the start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zelqbus/mixer_settings.h"
#include "zelqbus/status.h"

namespace zelqbus {

inline constexpr size_t kPresetNameMax = 31;  // UTF-16 units a name keeps

class PresetBank {
 public:
  // Slots named "Preset 1" ... holding the given mixer.
  PresetBank(uint32_t count, const MixerSettings& initial);

  uint32_t Count() const { return static_cast<uint32_t>(slots_.size()); }
  // kBadParameter for a slot past the count.
  Status Name(uint32_t preset, std::u16string* name) const;
  // The name is cut to kPresetNameMax units.
  Status Store(uint32_t preset, const std::u16string& name, const MixerSettings& mix);
  Status Recall(uint32_t preset, MixerSettings* mix) const;

 private:
  struct Slot {
    std::u16string name;
    MixerSettings mix;
  };
  std::vector<Slot> slots_;
};

}  // namespace zelqbus
