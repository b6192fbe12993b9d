// The audio setup program's resources: its dialogs, icon and strings, and
// the ids of their controls.
#pragma once
#include "windows.h"
#include "zelq/resources.h"

namespace setupres {

enum : UINT {
  kIcon = 128,
  kMainDialog = 102,
  kGeneralDialog = 106,
  kKeySelectorDialog = 132,
  kDeviceDialog = 133,
};

// The main dialog.
enum : int { kVersionText = 1018, kTabs = 1035 };

// The "General" page.
enum : int {
  kRates = 1010,
  kClockSources = 1005,
  kBufferSizes = 1006,
  kEnablePedal = 1022,
  kPedalDownLabel = 1027,
  kPedalDownSet = 1025,
  kPedalDownText = 1033,
  kPedalUpLabel = 1026,
  kPedalUpSet = 1024,
  kPedalUpText = 1034,
  kFullWave = 1019,
  kWaveSync = 1021,
};

// The key selector.
enum : int { kKeyClear = 1030, kKeyPrompt = 1031, kKeyText = 1029 };

// The device page.
enum : int {
  kOpticalInLabel = 1043,
  kOpticalIn = 1042,
  kNotFoundText = 1041,
  kOpticalOutLabel = 1044,
  kOpticalOut = 1018,
  kForget = 1040,
  kMonitorLabel = 1045,
  kMonitor = 1011,
  kOptionLabel0 = 1046,  // 1046-1051, one per option row
  kDisableInterface = 1039,
};

// The combo box of option row i (0-5).
constexpr int OptionCombo(int row) { return row == 0 ? 1019 : 1011 + row; }

// Texts the device page puts into its labels while it runs.
inline constexpr char kNotFoundOnBus[] = "The Device could not be found on the bus";
inline constexpr char kRateUnsupported[] = "This device does not support the current sample rate";
inline constexpr char kOpticalOutputText[] = "Optical Output:";
inline constexpr char kMainOutsText[] = "Main Outs Volume";
inline constexpr char kMonitorText[] = "Monitor Input:";
inline constexpr char kPhonesText[] = "Phones Assignment:";

struct RunTimeText {
  UINT dialog;
  int control;
  const char* text;
};
// Every text above with the label it goes into, so its box can be measured.
inline constexpr RunTimeText kRunTimeTexts[] = {
    {kDeviceDialog, kNotFoundText, kNotFoundOnBus},        {kDeviceDialog, kNotFoundText, kRateUnsupported},
    {kDeviceDialog, kOpticalOutLabel, kOpticalOutputText}, {kDeviceDialog, kOpticalOutLabel, kMainOutsText},
    {kDeviceDialog, kMonitorLabel, kMonitorText},          {kDeviceDialog, kMonitorLabel, kPhonesText},
};

// Every resource of the program.
zelq::ResourceTables SetupResources();

}  // namespace setupres
