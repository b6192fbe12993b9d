// Where windows show: headless (pixels in memory only; what tests use) or an
// X11 display (a real X window per top-level window, real mouse and keys).
#pragma once
#include <memory>
#include <string>

#include "win32/user.h"
#include "zelq/surface.h"

namespace zelq {

enum class DisplayKind { kHeadless, kX11 };

// The display in use. Chosen when first needed: X11 when $DISPLAY is set and
// $ZELQ_HEADLESS is not (headless when the X display cannot be opened).
DisplayKind CurrentDisplay();
// Switches the display; only while no window exists (false otherwise, or
// when the X display cannot be opened). `display` null means $DISPLAY.
bool UseHeadlessDisplay();
bool UseX11Display(const char* display = nullptr);

// The pixels of a top-level window, frame included (null for other handles).
std::shared_ptr<const Surface> WindowSurface(HWND window);
// Paints what waits to be painted, then writes the window as a PNG.
bool WriteWindowPng(HWND window, const std::string& path);

}  // namespace zelq
