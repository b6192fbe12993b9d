/*
 * Picks a warning text by feature id, one wording for timecode and another for any other id, and
 * shows it in a modal box without an owner window.
 */
#include "NoDeviceWarning.h"

#include "I_FWCoreIO.h"
#include "windows.h"

const char* NoDeviceWarningText(int32_t featureId) {
  return featureId == kFeatureTimecode ? "No ZELQ Audio Devices that support SMPTE found"
                                       : "No ZELQ Audio Devices that support DorvelDSP found";
}

void ShowNoDeviceWarning(int32_t featureId) {
  MessageBoxA(nullptr, NoDeviceWarningText(featureId), "ZELQ Audio", MB_ICONWARNING | MB_OK);
}
