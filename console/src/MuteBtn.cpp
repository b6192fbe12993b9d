#include "MuteBtn.h"

namespace {

// Offsets for on, on pressed, off, off pressed, and the disabled look.
constexpr ButtonSprite kMute{{{0, 0}, {0, -19}, {-72, 0}, {-72, -19}}, {-96, 0}};

}  // namespace

void MuteBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kMute, kSize); }
