/*
 * Turns system uptime in milliseconds into ticks, sixty a second in steps of six: 250 ms gives 12.
 */
#include "Ticks.h"

#include "win32/synch.h"

int64_t Ticks() { return static_cast<int64_t>(GetTickCount64() / 100 * 6); }
