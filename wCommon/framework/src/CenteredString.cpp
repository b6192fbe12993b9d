/*
 * Keeps a caption and draws it centred in a box, asking for a fitted font when it is too wide.
 */
#include "CenteredString.h"

#include "CFString.h"

CenteredString::CenteredString(Box box, const char* caption) : box_(box), caption_(CFString::Create(caption)) {}

CenteredString::~CenteredString() { CFString::Release(caption_); }

void CenteredString::SetCaption(const char* text) { CFString::Assign(caption_, text); }

void CenteredString::ShareCaption(CFString* text) { CFString::Share(caption_, text); }

void CenteredString::Draw(GraphicContext& gc, RGBColor textColor, RGBColor backColor) const {
  const int width = box_.right - box_.left, height = box_.bottom - box_.top;
  PackedSize text = gc.MeasureText(caption_);
  const bool fitted = text.width > width;
  if (fitted) {
    gc.FitFontToWidth(width);
    text = gc.MeasureText(caption_);
  }
  // Text 60 wide in a box of 100 starts 20 in; text still 120 wide starts at -10 and overhangs
  // both sides equally.
  const int x = box_.left + (width - text.width) / 2;
  const int y = box_.top + (height - text.height) / 2;
  gc.DrawText(caption_, {static_cast<int16_t>(x), static_cast<int16_t>(y)}, textColor, backColor);
  if (fitted) gc.RestoreFont();
}
