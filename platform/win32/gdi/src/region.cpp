// Region arithmetic on rectangles that do not overlap.
#include "zelq/region.h"

#include <algorithm>

namespace zelq {
namespace {

// Right and bottom are exclusive; an inverted rectangle counts as empty too.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Meet(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return IsEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

// Rectangles that only share an edge do not overlap. An empty one lying inside the other would
// pass this test, so Intersects, Add and Subtract turn empty input away first.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The parts of `from` outside `cut`: up to four bands.
void Outside(const RECT& from, const RECT& cut, std::vector<RECT>& out) {
  if (!Overlap(from, cut)) {
    out.push_back(from);
    return;
  }
  // The bands above and below take the full width; the side bands are then held to the rows
  // between, so no two pieces overlap. Cutting {3,3,6,6} from {0,0,10,10} gives {0,0,10,3},
  // {0,6,10,10}, {0,3,3,6} and {6,3,10,6}.
  if (cut.top > from.top) out.push_back({from.left, from.top, from.right, cut.top});
  if (cut.bottom < from.bottom) out.push_back({from.left, cut.bottom, from.right, from.bottom});
  LONG top = std::max(from.top, cut.top), bottom = std::min(from.bottom, cut.bottom);
  if (cut.left > from.left) out.push_back({from.left, top, cut.left, bottom});
  if (cut.right < from.right) out.push_back({cut.right, top, from.right, bottom});
}

}  // namespace

RECT Region::Bounds() const {
  if (rects_.empty()) return {0, 0, 0, 0};
  // Starting from a real rectangle keeps the origin out of the bounds.
  RECT b = rects_[0];
  for (const RECT& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool Region::Contains(POINT p) const {
  for (const RECT& r : rects_)
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
  return false;
}

bool Region::Intersects(const RECT& r) const {
  if (IsEmpty(r)) return false;
  for (const RECT& k : rects_)
    if (Overlap(k, r)) return true;
  return false;
}

// Goes by the number of stored rectangles, so it depends on what Merge managed to join.
int Region::Kind() const { return rects_.empty() ? NULLREGION : rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }

void Region::Add(const RECT& r) {
  if (IsEmpty(r)) return;
  // Only the parts of r not yet covered are new.
  std::vector<RECT> pieces{r}, next;
  // Each stored rectangle trims the pieces left by the ones before it. What remains is clear of
  // them all, so appending it keeps the list free of overlaps; nothing left means r was already
  // covered.
  for (const RECT& k : rects_) {
    if (!Overlap(k, r)) continue;
    next.clear();
    for (const RECT& p : pieces) Outside(p, k, next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
  Merge();
}

void Region::Add(const Region& other) {
  for (const RECT& r : other.rects_) Add(r);
}

void Region::Subtract(const RECT& r) {
  if (IsEmpty(r)) return;
  bool touched = false;
  std::vector<RECT> next;
  next.reserve(rects_.size() + 4);
  for (const RECT& k : rects_) {
    touched = touched || Overlap(k, r);
    Outside(k, r, next);
  }
  // Without an overlap, next is just a copy, so the list stays and Merge is spared.
  if (!touched) return;
  rects_.swap(next);
  Merge();
}

void Region::Subtract(const Region& other) {
  for (const RECT& r : other.rects_) Subtract(r);
}

// Cutting separate rectangles by the same r leaves them separate. An empty r empties the region.
void Region::Intersect(const RECT& r) {
  std::vector<RECT> next;
  for (const RECT& k : rects_) {
    RECT m = Meet(k, r);
    if (!IsEmpty(m)) next.push_back(m);
  }
  rects_.swap(next);
}

// Neither list overlaps within itself, so the pairwise meets do not overlap either.
void Region::Intersect(const Region& other) {
  std::vector<RECT> next;
  for (const RECT& a : rects_)
    for (const RECT& b : other.rects_) {
      RECT m = Meet(a, b);
      if (!IsEmpty(m)) next.push_back(m);
    }
  rects_.swap(next);
  Merge();
}

void Region::Offset(int dx, int dy) {
  for (RECT& r : rects_) r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// One area can be stored as different rectangles in a different order, so areas are compared and
// not lists.
bool Region::operator==(const Region& other) const {
  // Equal areas: neither has a part outside the other.
  Region a = *this;
  a.Subtract(other);
  if (!a.Empty()) return false;
  Region b = other;
  b.Subtract(*this);
  return b.Empty();
}

void Region::Merge() {
  // Many pieces come from cutting windows out of an area, which joining
  // would not shrink much; the time it takes grows fast with their number.
  if (rects_.size() > 48) return;
  // Starts over after each join, because the grown rectangle may now fit one that was passed
  // before.
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < rects_.size() && !joined; ++i)
      for (size_t j = i + 1; j < rects_.size(); ++j) {
        RECT& a = rects_[i];
        const RECT& b = rects_[j];
        // The shared edge must match in full; only then is the joined box exactly the two areas
        // and nothing more.
        bool side = a.top == b.top && a.bottom == b.bottom && (a.right == b.left || b.right == a.left);
        bool stacked = a.left == b.left && a.right == b.right && (a.bottom == b.top || b.bottom == a.top);
        if (!side && !stacked) continue;
        a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
        // Erased only after b has been read. Since j > i, the grown rectangle at i does not move.
        rects_.erase(rects_.begin() + static_cast<ptrdiff_t>(j));
        joined = true;
        break;
      }
  }
}

}  // namespace zelq
