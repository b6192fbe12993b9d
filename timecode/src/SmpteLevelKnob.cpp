/*
 * Provides a level knob whose double-click asks the client for the next preset: 128 from below it,
 * then the maximum, then back to the minimum.
 */
#include "SmpteLevelKnob.h"

#include <algorithm>

#include "MouseHoldOff.h"

namespace {
constexpr uint16_t kLedRing = 10061;
}

SmpteLevelKnob::SmpteLevelKnob(Control* parent, KnobClient* client) : LEDPot(parent, client, kLedRing, 0, kMin, kMax) {}

bool SmpteLevelKnob::OnDoubleClick() {
  MouseHoldOff::Release();
  if (IsAvailable() && Client()) {
    const int32_t v = RoundedValue();
    const int32_t next = v < 128 ? 128 : v < kMax ? kMax : kMin;
    Client()->KnobTurned(std::clamp(next, kMin, kMax), ModifierWord());
  }
  return true;
}
