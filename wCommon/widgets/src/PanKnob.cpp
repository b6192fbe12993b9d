/*
 * A knob that shows its normal help text only while it is available.
 */
#include "PanKnob.h"

#include "UnavailableHelp.h"

PanKnob::PanKnob(Control* parent, KnobClient* client) : LEDPot(parent, client, kBitmap, 0, kMin, kMax) {}

void PanKnob::ShowFlyOver() {
  if (IsAvailable())
    LEDPot::ShowFlyOver();
  else
    ShowUnavailableHelp(Sink());
}
