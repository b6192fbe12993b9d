#include "PresetList.h"

#include <string>

#include "I_FWCoreIO.h"

namespace {
constexpr size_t kNameBufferSize = 128;
// An interface keeps a handful of presets; a driver that answers for every
// index must not hang the dialog.
constexpr uint32_t kMaxPresets = 256;
}  // namespace

void FillPresetList(FWCoreDevice& device, CComboBox& list) {
  list.ResetContent();
  for (uint32_t i = 0; i < kMaxPresets; ++i) {
    char name[kNameBufferSize] = "";
    if (!device.GetDevicePresetName(i, name, sizeof name)) break;
    list.AddString((std::to_string(i + 1) + " - " + name).c_str());
  }
}

std::string PresetName(FWCoreDevice& device, int32_t preset, int maxChars) {
  if (preset < 0) return {};
  char name[kNameBufferSize] = "";
  device.GetDevicePresetName(static_cast<uint32_t>(preset), name, sizeof name);
  return std::string(name).substr(0, static_cast<size_t>(maxChars));
}
