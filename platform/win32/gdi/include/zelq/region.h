// An area of pixels as rectangles that do not overlap: the invalid areas of
// windows, the clip of their contexts and the region objects of programs.
#pragma once
#include <vector>

#include "win32/gdi.h"

namespace zelq {

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& r) { Add(r); }

  bool Empty() const { return rects_.empty(); }
  const std::vector<RECT>& Rects() const { return rects_; }
  // The smallest rectangle around the area (empty when the area is).
  RECT Bounds() const;
  bool Contains(POINT p) const;
  bool Intersects(const RECT& r) const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;

  void Clear() { rects_.clear(); }
  void Add(const RECT& r);
  void Add(const Region& other);
  void Subtract(const RECT& r);
  void Subtract(const Region& other);
  void Intersect(const RECT& r);
  void Intersect(const Region& other);
  void Offset(int dx, int dy);

  bool operator==(const Region& other) const;

 private:
  // Joins rectangles that share a whole edge, so that areas grown a piece at
  // a time stay a few rectangles.
  void Merge();
  std::vector<RECT> rects_;
};

// Limits a window's surface context to the area (surface coordinates) on
// top of its clip rectangle.
bool SetSurfaceDCRegion(HDC hdc, const Region& area);

namespace gdi {
// The area of a region object; false for a handle that is none.
bool RegionOf(HRGN handle, Region* out);
bool SetRegionOf(HRGN handle, const Region& area);
}  // namespace gdi

}  // namespace zelq
