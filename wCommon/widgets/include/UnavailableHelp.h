// The help of a fader or pan knob whose input has no DSP resources.
#pragma once
#include "FlyOverClient.h"

inline constexpr const char* kNotEnoughDspText = "Not enough DSP resources for input";

// Blanks the sink, shows the text on line 1 and asks for the delayed redraw.
// Nothing without a sink.
void ShowUnavailableHelp(FlyOverSink* sink);
