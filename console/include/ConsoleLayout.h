// The console window's geometry in client pixels: strips 41 pixels apart,
// 127 pixels for everything else, a fixed height.
#pragma once
#include <cstdint>

namespace console_layout {

inline constexpr int32_t kStripPitch = 41;
inline constexpr int32_t kFixedWidth = 127;
inline constexpr int32_t kMinWidth = 440;
inline constexpr int32_t kMaxWidth = 1096;
inline constexpr int32_t kHeight = 479;
inline constexpr int32_t kStrips = 20;

// The client width for n strip columns.
constexpr int32_t WidthFor(int32_t strips) { return kFixedWidth + kStripPitch * strips; }

// The width a requested client width snaps to for a device with that many
// inputs: whole columns, no more than the inputs (and the window) hold, no
// fewer than the inputs up to 8 or 10 columns beyond that. In 16 bits, as
// the window's sizes are. The window's own track limits apply afterwards.
int16_t SnapWidth(int32_t inputs, int32_t requested);

}  // namespace console_layout
