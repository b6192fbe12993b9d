// The fly-over texts of the channel strips, the master section, the scroll
// bar and the bus tabs, as entries of the console program's string table.
#pragma once
#include "zelq/resources.h"

enum StripString : UINT {
  kStrPad = 307,
  kStrShiftAnalog1To4 = 308,
  kStrShiftAnalog5To8 = 309,
  kStrShiftAllInputs = 501,
  kStrCtrlStereoPair = 502,
  kStrTrim = 505,
  kStrBusMute = 510,
  kStrBusFader = 512,
  kStrSolo = 513,
  kStrMute = 514,
  kStrPan = 515,
  kStrFader = 516,
  kStrSpaceAllBuses = 520,
  kStrBoost = 521,
  kStrInputLevel = 522,
  kStrBusAssign = 523,
  kStrPhaseInvert = 528,
};

// Adds the texts under their string ids.
void AddStripStrings(zelq::ResourceTables& tables);
