/*
 * Sends the not-enough-DSP text to the sink; without one, it does nothing.
 */
#include "UnavailableHelp.h"

#include "LcdText.h"

void ShowUnavailableHelp(FlyOverSink* sink) {
  if (!sink) return;
  SendLcdText(*sink, "", 0);
  SendLcdText(*sink, kNotEnoughDspText, 1);
  sink->RequestRedraw();
}
