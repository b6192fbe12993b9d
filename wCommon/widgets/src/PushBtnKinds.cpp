/*
 * Gives five kinds of push button their size and their cells in a sprite sheet. The offsets are
 * negative because the sheet is shifted under the button: -120,-19 shows the cell 120 pixels in
 * and one row down.
 */
#include "PushBtnKinds.h"

namespace {

// Offsets for on, on pressed, off, off pressed, and the disabled look.
constexpr ButtonSprite kSolo{{{-120, 0}, {-120, -19}, {-168, 0}, {-168, -19}}, {-120, 0}};
constexpr ButtonSprite kBoost{{{-96, 0}, {-96, -19}, {-120, 0}, {-120, -19}}, {0, 0}};
constexpr ButtonSprite kPad{{{-24, 0}, {-24, -19}, {0, 0}, {0, -19}}, {0, 0}};
constexpr ButtonSprite kPhaseInv{{{-167, 0}, {-167, -19}, {-143, 0}, {-143, -19}}, {0, 0}};
constexpr ButtonSprite kInputLevel{{{-48, 0}, {-48, -19}, {-72, 0}, {-72, -19}}, {0, 0}};

constexpr PackedSize kTall{24, 19};
// The short buttons also find their pressed cells 19 pixels down, so the row offset does not
// follow the height.
constexpr PackedSize kShort{24, 13};

}  // namespace

void SoloBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kSolo, kTall); }
void BoostBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kBoost, kTall); }
void PadBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kPad, kShort); }
void PhaseInvBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kPhaseInv, kShort); }
void InputLevelBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kInputLevel, kTall); }
