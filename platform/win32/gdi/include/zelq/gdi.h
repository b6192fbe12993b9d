// What the stand-in's GDI adds for the window system, resources and tests.
#pragma once
#include <cstdint>
#include <memory>

#include "win32/gdi.h"
#include "zelq/surface.h"

namespace zelq {

// A 32-bit bitmap holding a copy of the surface's pixels (a loaded resource
// image, a test picture). Null for an empty surface.
HBITMAP CreateBitmapFromSurface(const Surface& surface);
// As above, taking the surface's pixels.
HBITMAP CreateBitmapFromSurface(Surface&& surface);
// A copy of a bitmap's pixels, top-down; false for a handle that is not a
// bitmap.
bool CopyBitmapToSurface(HBITMAP bitmap, Surface& out);

// Pixel value (0xAARRGGBB) that new compatible and plain bitmaps start with.
// Windows leaves their content undefined; a test can fill them with a
// sentinel to find pixels nobody drew. Default 0xFF000000.
void SetNewBitmapFill(uint32_t pixel);

// The surface a surface context draws into, null for other contexts.
std::shared_ptr<Surface> SurfaceOfDC(HDC hdc);
// Moves a surface context's origin and clip (surface coordinates), as the
// window system does when a window moves. False for other contexts.
bool SetSurfaceDCPlacement(HDC hdc, POINT origin, RECT clip);
// The part of the surface (surface coordinates) a surface context may have
// drawn on since it was made: the union of its clips at each drawing. Empty
// for other contexts and when it drew nothing.
RECT SurfaceDCDrawnArea(HDC hdc);

// Number of live GDI objects and contexts (stock objects excluded): tests
// use it to find leaks.
int GdiObjectCount();

}  // namespace zelq
