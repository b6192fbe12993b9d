#include "MouseHoldOff.h"

#include "Ticks.h"

namespace {
bool released = true;
int64_t releaseStamp = 0;
}  // namespace

// The stamp moves only while a knob or the fader is held, so the mouse-up of
// an ordinary click elsewhere leaves it alone.
void MouseHoldOff::Grab() {
  if (!released) releaseStamp = Ticks() + kDelay;
  released = false;
}

void MouseHoldOff::Release() {
  if (!released) releaseStamp = Ticks() + kDelay;
  released = true;
}

bool MouseHoldOff::Active() { return !released || Ticks() <= releaseStamp; }

bool MouseHoldOff::Released() { return released; }

int64_t MouseHoldOff::ReleaseStamp() { return releaseStamp; }
