/*
 * Holds a fixed number of presets, each a name and a whole mixer setup. The constructor fills
 * every slot with the initial mix and a name counted from 1, so index 0 starts as "Preset 1".
 * Store, Recall and Name refuse an index past the last slot.
 */
#include "zelqbus/preset_bank.h"

#include "zelq/text.h"

namespace zelqbus {

namespace {
Status Refuse() { return Status::Error(Code::kBadParameter, file::kMixer); }
}  // namespace

PresetBank::PresetBank(uint32_t count, const MixerSettings& initial) {
  for (uint32_t i = 0; i < count; ++i)
    slots_.push_back({zelq::Utf16FromUtf8("Preset " + std::to_string(i + 1)), initial});
}

Status PresetBank::Name(uint32_t preset, std::u16string* name) const {
  if (preset >= slots_.size()) return Refuse();
  *name = slots_[preset].name;
  return Status::Ok();
}

Status PresetBank::Store(uint32_t preset, const std::u16string& name, const MixerSettings& mix) {
  if (preset >= slots_.size()) return Refuse();
  // Longer names are cut to kPresetNameMax UTF-16 units instead of being refused.
  slots_[preset].name = name.substr(0, kPresetNameMax);
  slots_[preset].mix = mix;
  return Status::Ok();
}

Status PresetBank::Recall(uint32_t preset, MixerSettings* mix) const {
  if (preset >= slots_.size()) return Refuse();
  *mix = slots_[preset].mix;
  return Status::Ok();
}

}  // namespace zelqbus
