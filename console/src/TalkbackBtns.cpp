/*
 * Places the three talkback panel buttons, passing each its sprite offsets and size.
 */
#include "TalkbackBtns.h"

namespace {

// Offsets for on, on pressed, off, off pressed, and the disabled look.
constexpr ButtonSprite kTalkback{{{-48, -19}, {-144, -19}, {0, -19}, {-96, -19}}, {0, 0}};
// Each button has its own row, 19 apart, and its states are 48 apart.
constexpr ButtonSprite kListenback{{{-48, -38}, {-144, -38}, {0, -38}, {-96, -38}}, {0, 0}};
constexpr ButtonSprite kLink{{{-48, 0}, {-144, 0}, {0, 0}, {-96, 0}}, {0, 0}};

constexpr PackedSize kWide{48, 19};
// The link button is half as wide, yet its states keep the 48 spacing.
constexpr PackedSize kNarrow{24, 19};

}  // namespace

void TalkbackBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kTalkback, kWide); }
void ListenbackBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kListenback, kWide); }
void TbLinkBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kLink, kNarrow); }
