// Region objects of programs over the window system's region arithmetic.
#include <algorithm>

#include "gdi_internal.h"
#include "zelq/region.h"
#include "win32/errors.h"

namespace zelq::gdi {
namespace {

// Keeps programs' regions as handle-table objects that each wrap a Region, so creation goes
// through Insert and later calls look the handle up again. The API functions look up through Find,
// which sets the last error for a bad handle, while RegionOf and SetRegionOf report failure only
// by their result. Corners are put in order before they become a Region. The calls that combine,
// move or measure a region return its Kind(), or 0 on failure.
class RegionObject final : public GdiObject {
 public:
  static constexpr DWORD kType = OBJ_REGION;
  explicit RegionObject(const RECT& r) : area(Normalized(r)) {}
  DWORD Type() const override { return kType; }
  // Corners may come in either order: {10, 8, 2, 3} becomes {2, 3, 10, 8}.
  static RECT Normalized(const RECT& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
  }
  Region area;
};

std::shared_ptr<RegionObject> Find(HRGN handle) {
  auto r = LookupAs<RegionObject>(handle);
  if (!r) SetLastError(ERROR_INVALID_HANDLE);
  return r;
}

}  // namespace

// On failure *out keeps its old value.
bool RegionOf(HRGN handle, Region* out) {
  auto r = LookupAs<RegionObject>(handle);
  if (!r) return false;
  *out = r->area;
  return true;
}

bool SetRegionOf(HRGN handle, const Region& area) {
  auto r = LookupAs<RegionObject>(handle);
  if (!r) return false;
  r->area = area;
  return true;
}

}  // namespace zelq::gdi

using namespace zelq::gdi;
using zelq::Region;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return Insert(std::make_shared<RegionObject>(RECT{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
  auto r = Find(handle);
  if (!r) return FALSE;
  r->area = Region(RegionObject::Normalized({left, top, right, bottom}));
  return TRUE;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto d = Find(dest);
  auto first = Find(a);
  // A copy has no second operand, so b is not looked up and may be null; first stands in to pass
  // the check below.
  auto second = mode == RGN_COPY ? first : Find(b);
  if (!d || !first || !second) return 0;
  // Copies first: dest may be one of the operands.
  Region left = first->area, right = second->area;
  switch (mode) {
    case RGN_AND:
      left.Intersect(right);
      break;
    case RGN_OR:
      left.Add(right);
      break;
    case RGN_DIFF:
      left.Subtract(right);
      break;
    // The union less the overlap. The overlap must be taken before Add changes left: [0, 10) and
    // [5, 15) share [5, 10), which leaves [0, 5) and [10, 15).
    case RGN_XOR: {
      Region both = left;
      both.Intersect(right);
      left.Add(right);
      left.Subtract(both);
      break;
    }
    case RGN_COPY:
      break;
    // dest is assigned only after the switch, so an unknown mode leaves it as it was.
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  d->area = std::move(left);
  return d->area.Kind();
}

int OffsetRgn(HRGN handle, int dx, int dy) {
  auto r = Find(handle);
  if (!r) return 0;
  r->area.Offset(dx, dy);
  return r->area.Kind();
}

int GetRgnBox(HRGN handle, LPRECT rect) {
  auto r = Find(handle);
  if (!r || !rect) return 0;
  *rect = r->area.Bounds();
  return r->area.Kind();
}

BOOL PtInRegion(HRGN handle, int x, int y) {
  auto r = Find(handle);
  return r && r->area.Contains({x, y});
}

BOOL RectInRegion(HRGN handle, const RECT* rect) {
  auto r = Find(handle);
  return r && rect && r->area.Intersects(RegionObject::Normalized(*rect));
}

BOOL EqualRgn(HRGN a, HRGN b) {
  // Both handles are looked up before the test, so a bad second handle also sets the last error.
  auto first = Find(a), second = Find(b);
  return first && second && first->area == second->area;
}
