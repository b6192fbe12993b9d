// The skinned programs' clock: ticks of a sixtieth of a second, advancing in
// steps of 6 every tenth of a second. Counted from the 64-bit millisecond
// clock, so a stamp "ticks + n" never wraps.
#pragma once
#include <cstdint>

int64_t Ticks();
