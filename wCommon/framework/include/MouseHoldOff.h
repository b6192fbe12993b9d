// The process-wide mouse hold-off: while a knob or fader is held, and for 10
// ticks after the mouse lets go, the mixer model does not read the mixer
// state, so a value the user is moving is not set back by an older reading.
// UI thread only. The panel framework keeps it; the mixer model reads it
// through the client it is handed.
#pragma once
#include <cstdint>

#include "MixerClients.h"

class MouseHoldOff {
 public:
  static constexpr int64_t kDelay = 10;  // ticks

  // A knob or the fader was pressed.
  static void Grab();
  // A mouse-up of the window, a released capture, or a knob's or the fader's
  // release or double-click.
  static void Release();
  // True while the mixer state must not be read.
  static bool Active();

  static bool Released();
  static int64_t ReleaseStamp();

  // The hold-off as the mixer model reads it; its restart is a grab and a
  // release, which leaves the stamp ahead as after a release.
  static HoldOffClient& ForModel();
};
