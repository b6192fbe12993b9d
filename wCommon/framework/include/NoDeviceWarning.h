// The warning a skinned program shows when no interface offers its feature.
#pragma once
#include <cstdint>

#include "I_FWCoreIO.h"

// The warning's text for a feature id.
const char* NoDeviceWarningText(int32_t featureId);
// Shows it in a message box with no owner window, a warning icon and OK.
void ShowNoDeviceWarning(int32_t featureId);

// What a program hands the core device: the warning box.
class NoDeviceWarning final : public NoDeviceClient {
 public:
  void NoDeviceFound(int32_t featureId) override { ShowNoDeviceWarning(featureId); }
};
