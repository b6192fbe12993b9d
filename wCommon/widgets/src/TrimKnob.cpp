/*
 * A trim knob that shows its level in decibels. LevelDb maps the knob's range linearly onto the
 * range given to SetDbRange, and ShowFlyOver sends that level to the help display with the caption
 * and, under the pointer, the key hints.
 */
#include "TrimKnob.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "CFString.h"
#include "LcdText.h"
#include "ResourceText.h"

namespace {

constexpr uint32_t kStripTop = 10094;
constexpr PackedPoint kStripTopOffset{-4, -2};
constexpr const char* kFineText = "With Option - Suppress mouse sensitivity";
// A 53 dB range marks the inputs whose Shift reaches only analog inputs 1-4.
constexpr double kAnalogRange = 53;

}  // namespace

TrimKnob::TrimKnob(Control* parent, KnobClient* client) : LEDPot(parent, client, kBitmap, kMask, kMin, kMax) {}

void TrimKnob::SetDbRange(double low, double high) {
  dbLow_ = low;
  dbHigh_ = high;
}

int32_t TrimKnob::LevelDb() const {
  const double v = std::clamp(static_cast<double>(RoundedValue()), Min(), Max());
  const double span = Max() - Min();
  // With a knob range of 0 to 100 and decibels from 0 to 60, value 50 gives 30. An empty knob
  // range gives the low end instead of a division by zero.
  double db = span > 0 ? dbLow_ + (v - Min()) * (dbHigh_ - dbLow_) / span : dbLow_;
  // Taking min and max of the ends keeps the clamp valid for a falling range.
  db = std::clamp(db, std::min(dbLow_, dbHigh_), std::max(dbLow_, dbHigh_));
  return Round(db);
}

int32_t TrimKnob::UnitsOfPixels(int32_t pixels) const {
  // With the space bar, 12 pixels count as 2: the fraction is cut.
  return ModifierWord() & kModSpace ? static_cast<int32_t>(pixels * 0.2) : pixels;
}

void TrimKnob::ShowFlyOver() {
  // Leaving here keeps the changed mark, so a hidden knob's change can still be shown later.
  if (!IsVisible()) return;
  FlyOverSink* sink = Sink();
  if (sink && ((IsAvailable() && Changed()) || IsHovered())) {
    char level[FlyOverClient::kMaxTextChars + 1];
    std::snprintf(level, sizeof level, "%s Level = %+d dB", LoadResourceText(kLevelText).c_str(), LevelDb());
    CFString* caption = nullptr;
    if (Client()) Client()->GetKnobCaption(caption);
    std::string lines[kLines] = {caption ? caption->Text() : "", level, "", "", ""};
    // The lines hold their own copy of the caption, so it can be released before they are sent.
    CFString::Release(caption);
    if (IsHovered()) {
      // The upper end is compared exactly, so it has to be 53 itself.
      lines[2] = LoadResourceText(dbHigh_ == kAnalogRange ? kShiftAnalogText : kShiftText);
      lines[3] = LoadResourceText(kCtrlText);
      lines[4] = kFineText;
    }
    // Line i goes out under bit i, empty lines included.
    for (int i = 0; i < kLines; ++i) SendLcdText(*sink, lines[i].c_str(), 1u << i);
    if (auto* display = dynamic_cast<Control*>(sink)) display->Redraw();
    if (!IsHovered()) sink->RequestRedraw();
  }
  ClearChanged();
}

void TrimKnob::Draw(GraphicContext& gc) {
  gc.DrawImageByKey(kStripTop, kStripTopOffset);
  DrawLeds(gc);
}
