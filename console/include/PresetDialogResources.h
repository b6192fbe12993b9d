// Resource ids and templates of the console's preset and bus-name dialogs.
#pragma once
#include "windows.h"
#include "zelq/resources.h"

enum PresetDialogResourceId : UINT {
  kDlgRenameBus = 130,
  kDlgSavePreset = 134,
  kDlgLoadPreset = 135,

  kIdBusName = 1000,
  kIdLoadPresetList = 1001,
  kIdSavePresetList = 1002,
  kIdPresetName = 1003,
};

// Longest names the dialogs take.
inline constexpr int kPresetNameChars = 16;
inline constexpr int kBusNameChars = 22;

// Adds the three dialog templates to the tables.
void AddPresetDialogResources(zelq::ResourceTables& tables);
