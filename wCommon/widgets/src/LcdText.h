// Plain text to a display that takes reference-counted strings.
#pragma once
#include <cstdint>

#include "FlyOverClient.h"

void SendLcdText(LCDClient& display, const char* text, uint32_t mask);
