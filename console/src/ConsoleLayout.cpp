/*
 * Turns a requested console width into one that shows whole strip columns, within limits set by
 * the input count.
 */
#include "ConsoleLayout.h"

#include <algorithm>

namespace console_layout {

int16_t SnapWidth(int32_t inputs, int32_t requested) {
  // Only 20 columns exist, whatever the window could hold.
  const int16_t n = static_cast<int16_t>(std::clamp(inputs, 0, kStrips));
  const int16_t w = static_cast<int16_t>(requested);
  int16_t snapped = static_cast<int16_t>((w - kFixedWidth) / kStripPitch * kStripPitch + kFixedWidth);
  const int16_t upper = static_cast<int16_t>(std::min(WidthFor(n), kMaxWidth));
  if (snapped > upper) snapped = upper;
  // Applied last, so the minimum wins: up to 8 inputs all stay visible, beyond that at least 10.
  const int16_t lower = static_cast<int16_t>(WidthFor(n <= 8 ? n : 10));
  if (snapped < lower) snapped = lower;
  return snapped;
}

}  // namespace console_layout
