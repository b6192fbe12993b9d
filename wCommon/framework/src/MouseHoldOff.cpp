#include "MouseHoldOff.h"

#include "Ticks.h"

namespace {
bool released = true;
int64_t releaseStamp = 0;

class ModelHoldOff final : public HoldOffClient {
 public:
  bool HoldOffActive() override { return MouseHoldOff::Active(); }
  void HoldOffRestart() override {
    MouseHoldOff::Grab();
    MouseHoldOff::Release();
  }
};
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

HoldOffClient& MouseHoldOff::ForModel() {
  static ModelHoldOff holdOff;
  return holdOff;
}
