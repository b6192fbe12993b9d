/*
 * Sets up a push button that takes its states from one sprite image, with the client attached at
 * construction and placement left to Setup.
 */
#include "SmpteBtn.h"

namespace {

constexpr uint16_t kSprite = 10045;
// Top-left cell off, top-right on, bottom-right pressed.
constexpr ButtonSprite kCells{{{-24, 0}, {-24, -19}, {0, 0}, {-24, -19}}, {0, 0}};

}  // namespace

SmpteBtn::SmpteBtn(Control* parent, PushBtnClient* client) : PushBtn(parent) {
  SetImage(kSprite);
  SetClient(client);
}

void SmpteBtn::Setup(FlyOverSink* sink, PackedPoint position) { Place(sink, position, kCells, kSize); }
