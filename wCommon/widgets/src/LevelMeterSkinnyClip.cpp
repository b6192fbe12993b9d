/*
 * Draws one of three images by state: 1, 2 or anything else.
 */
#include "LevelMeterSkinnyClip.h"

void LevelMeterSkinnyClip::Setup(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetSize(kSize);
  SetPosition(position);
}

void LevelMeterSkinnyClip::Draw(GraphicContext& gc) { gc.DrawImage(state_ == 1 ? 10027 : state_ == 2 ? 10064 : 10028); }
