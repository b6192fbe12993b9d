// The timecode program's resources: its dialog template, icon and strings.
#pragma once
#include <string>

#include "zelq/resources.h"

inline constexpr UINT kHoradialDialog = 102;
inline constexpr UINT kHoradialIcon = 134;
inline constexpr UINT kStringFrameRateOwned = 104;
inline constexpr char kHoradialTitle[] = "ZELQ Horadial";
// The client area of the window.
inline constexpr int kHoradialClientWidth = 488;
inline constexpr int kHoradialClientHeight = 267;

zelq::ResourceTables HoradialResources();
// A string of the program's table; empty when it has none.
std::string LoadHoradialString(UINT id);
