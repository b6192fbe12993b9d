// What the preset dialogs share: the interface's presets as list items and a
// preset's name cut to what the name box takes.
#pragma once
#include <cstdint>
#include <string>

#include "mfc/controls.h"

class FWCoreDevice;

// Empties the list, then adds "<number from 1> - <name>" for each preset the
// interface answers, in order, at most 256. Driver failures pass as
// CnslException.
void FillPresetList(FWCoreDevice& device, CComboBox& list);

// The preset's name, at most maxChars characters; empty for no preset (a
// negative index) or one the interface does not answer.
std::string PresetName(FWCoreDevice& device, int32_t preset, int maxChars);
