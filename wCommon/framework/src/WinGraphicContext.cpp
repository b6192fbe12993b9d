/*
 * Draws text and cached bitmaps on a device context. Text is measured and drawn in whatever font
 * is selected at the time, so SetDefaultFont has to run before either. Images are looked up in the
 * shared cache at each draw, and a missing cache or unknown key draws nothing.
 */
#include "WinGraphicContext.h"

#include <cstring>

#include "BitmapCache.h"
#include "CFString.h"

WinGraphicContext::SizedFont::SizedFont(CDC& dc, int pointSize, const char* face) : dc_(dc) {
  font_.CreatePointFont(pointSize, face, &dc);
  previous_ = dc_.SelectObject(font_.GetSafeHandle());
}

WinGraphicContext::SizedFont::~SizedFont() {
  dc_.SelectObject(previous_);  // CFont deletes its own font after this
}

WinGraphicContext::~WinGraphicContext() = default;

void WinGraphicContext::SetDefaultFont() {
  font_.reset();  // a second call starts again from the context's own font
  // The size is in tenths of a point. Without the reset, the new font would be built while the old
  // one was still selected, and the old one's destructor would then deselect the new.
  font_ = std::make_unique<SizedFont>(dc_, 70, "Tahoma");
}

PackedSize WinGraphicContext::MeasureText(const CFString* text) {
  if (!text) return {};
  CSize extent = dc_.GetTextExtent(text->Text(), static_cast<int>(std::strlen(text->Text())));
  return {static_cast<int16_t>(extent.cx), static_cast<int16_t>(extent.cy)};
}

void WinGraphicContext::DrawText(const CFString* text, PackedPoint at, RGBColor textColor, RGBColor) {
  if (!text) return;
  // Channels hold 16 bits and GDI takes 8, so 0xFF00 and 0xFFFF both give 255.
  dc_.SetTextColor(RGB(textColor.red >> 8, textColor.green >> 8, textColor.blue >> 8));
  dc_.SetBkMode(TRANSPARENT);
  dc_.TextOut(at.x, at.y, text->Text(), static_cast<int>(std::strlen(text->Text())));
}

void WinGraphicContext::DrawImage(uint32_t key) { DrawImageByKey(key, {}); }

void WinGraphicContext::DrawImageByKey(uint32_t key, PackedPoint at) {
  BitmapCache* cache = BitmapCache::Instance();
  if (AlphaBitmap* image = cache ? cache->Find(key) : nullptr) image->Draw(dc_, at);
}

void WinGraphicContext::DrawImagePart(uint32_t key, PackedPoint origin, PartRect part) {
  BitmapCache* cache = BitmapCache::Instance();
  if (AlphaBitmap* image = cache ? cache->Find(key) : nullptr) image->DrawPart(dc_, origin, part);
}
