// What the killed-writer helper and its test agree on.
#pragma once
#include <cstddef>

namespace killed {

inline constexpr char kPrefsName[] = "ZELQ Killed Writer.prefs";
inline constexpr char kDvfPath[] = "C:\\Mixes\\killed.dvf";
inline constexpr char kKey[] = "Software\\ZELQ\\Killed";
inline constexpr char kValue[] = "blob";
// Large enough that a write takes a while, so kills land inside writes.
inline constexpr size_t kBodySize = 1 << 20;

}  // namespace killed
