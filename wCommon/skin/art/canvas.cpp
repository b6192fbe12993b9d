/*
 * Rasterises shapes into a canvas of float colours. Fill takes a shape's bounds, samples its
 * signed distance at the pixel centres inside them, turns each distance into coverage and blends
 * the paint's colour over what is there, so later calls lie on top of earlier ones. Drawing is
 * clipped to the canvas, so shapes may hang over its edges. Channels may leave 0..1 while drawing;
 * ToImage clamps them when it makes the 8-bit image.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace zelq::art {

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb c, float f) { return {c.r * f, c.g * f, c.b * f}; }

RoundRect::RoundRect(float x0, float y0, float x1, float y1, float r) : b_{x0, y0, x1, y1}, r_(r) {}

float RoundRect::Distance(float x, float y) const {
  float hx = (b_.x1 - b_.x0) / 2, hy = (b_.y1 - b_.y0) / 2;
  // The radius is held to half the shorter side, so an oversized one gives fully round ends.
  float r = std::min({r_, hx, hy});
  // qx and qy measure how far the point lies beyond the inner rectangle left after shrinking by r.
  // For a 10 by 10 square at the origin with r = 2, the point (10, 5) gives qx = 2 and qy = -3, so
  // the result is 2 + 0 - 2 = 0, on the edge.
  float qx = std::fabs(x - (b_.x0 + hx)) - (hx - r);
  float qy = std::fabs(y - (b_.y0 + hy)) - (hy - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

Disc::Disc(float cx, float cy, float r) : cx_(cx), cy_(cy), r_(r) {}
float Disc::Distance(float x, float y) const { return std::hypot(x - cx_, y - cy_) - r_; }
Box Disc::Bounds() const { return {cx_ - r_, cy_ - r_, cx_ + r_, cy_ + r_}; }

Capsule::Capsule(float ax, float ay, float bx, float by, float r) : ax_(ax), ay_(ay), bx_(bx), by_(by), r_(r) {}

float Capsule::Distance(float x, float y) const {
  float dx = bx_ - ax_, dy = by_ - ay_;
  float len2 = dx * dx + dy * dy;
  // Projects the point onto the line and clamps to its ends, which makes the caps round. A capsule
  // of zero length acts as a disc.
  float t = len2 > 0 ? std::clamp(((x - ax_) * dx + (y - ay_) * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(x - (ax_ + t * dx), y - (ay_ + t * dy)) - r_;
}

Box Capsule::Bounds() const {
  return {std::min(ax_, bx_) - r_, std::min(ay_, by_) - r_, std::max(ax_, bx_) + r_, std::max(ay_, by_) + r_};
}

Polygon::Polygon(std::vector<std::pair<float, float>> points) : p_(std::move(points)) {
  // Twice the signed area. Its sign tells the winding, which Distance uses to turn the edge
  // normals outward: the square (0,0), (1,0), (1,1), (0,1) sums to 2, and its first edge gets the
  // normal (0, -1), away from the interior.
  float area = 0;
  for (size_t i = 0; i < p_.size(); ++i) {
    const auto& a = p_[i];
    const auto& b = p_[(i + 1) % p_.size()];
    area += a.first * b.second - b.first * a.second;
  }
  sign_ = area < 0 ? -1.0f : 1.0f;
}

// The largest signed distance to the edge lines: exact along the edges,
// slightly sharp at the corners, which is what small glyphs want.
float Polygon::Distance(float x, float y) const {
  float d = -1e9f;
  for (size_t i = 0; i < p_.size(); ++i) {
    const auto& a = p_[i];
    const auto& b = p_[(i + 1) % p_.size()];
    float ex = b.first - a.first, ey = b.second - a.second;
    float len = std::hypot(ex, ey);
    // Repeated points make an edge without a direction, and dividing by its length would spoil the
    // result.
    if (len == 0) continue;
    // Outward normal for counter-clockwise order in y-down coordinates.
    float nx = ey / len * sign_, ny = -ex / len * sign_;
    d = std::max(d, (x - a.first) * nx + (y - a.second) * ny);
  }
  return d;
}

Box Polygon::Bounds() const {
  // Starts inside out so the first point sets all four sides. With no points it stays that way and
  // Fill's loops do not run.
  Box b{1e9f, 1e9f, -1e9f, -1e9f};
  for (const auto& [x, y] : p_) {
    b.x0 = std::min(b.x0, x);
    b.y0 = std::min(b.y0, y);
    b.x1 = std::max(b.x1, x);
    b.y1 = std::max(b.y1, y);
  }
  return b;
}

// Intersects a with the outside of b. Both are held by reference and must outlive this shape.
float Without::Distance(float x, float y) const { return std::max(a_.Distance(x, y), -b_.Distance(x, y)); }

Paint Solid(Rgb c) {
  return [c](float, float) { return c; };
}

Paint Vertical(float y0, float y1, Rgb top, Rgb bottom) {
  // Captures by value, so the paint may outlive this call. y0 and y1 must differ.
  return [=](float, float y) { return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

Canvas::Canvas(int width, int height, Rgb fill)
    : w_(width), h_(height), px_(static_cast<size_t>(width) * height, fill) {}

void Canvas::Set(int x, int y, Rgb c) {
  if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[Index(x, y)] = c;
}

void Canvas::Blend(int x, int y, Rgb c, float a) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
  Rgb& d = px_[Index(x, y)];
  d = Mix(d, c, std::min(a, 1.0f));
}

void Canvas::Fill(const Shape& s, const Paint& p, float opacity, float feather) {
  Box b = s.Bounds();
  int x0 = std::max(0, static_cast<int>(std::floor(b.x0 - feather)));
  int y0 = std::max(0, static_cast<int>(std::floor(b.y0 - feather)));
  // The end is exclusive, hence the extra 1.
  int x1 = std::min(w_, static_cast<int>(std::ceil(b.x1 + feather)) + 1);
  int y1 = std::min(h_, static_cast<int>(std::ceil(b.y1 + feather)) + 1);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      float cx = x + 0.5f, cy = y + 0.5f;
      // Coverage is 0.5 on the edge and runs from full to none over feather pixels, half of them
      // on each side. With feather 2, it is full one pixel inside and zero one pixel outside.
      // feather must be above zero.
      float cover = std::clamp(0.5f - s.Distance(cx, cy) / feather, 0.0f, 1.0f);
      if (cover > 0) Blend(x, y, p(cx, cy), cover * opacity);
    }
  }
}

void Canvas::Fill(const Shape& s, Rgb c, float opacity, float feather) { Fill(s, Solid(c), opacity, feather); }

void Canvas::Rect(int x, int y, int w, int h, Rgb c, float opacity) {
  Each(x, y, w, h, [&](int, int, Rgb& d) { d = Mix(d, c, opacity); });
}

void Canvas::Each(int x, int y, int w, int h, const std::function<void(int, int, Rgb&)>& f) {
  // f receives canvas coordinates, not offsets into the rectangle.
  for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx) f(xx, yy, px_[Index(xx, yy)]);
}

// Only the destination is clipped; the source rectangle must lie within src.
void Canvas::Paste(const Image& src, int sx, int sy, int w, int h, int dx, int dy) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t v = src.at(sx + x, sy + y);
      Set(dx + x, dy + y, Hex(v));
    }
  }
}

Image Canvas::ToImage() const {
  Image img{w_, h_, std::vector<uint32_t>(px_.size())};
  // Rounds to nearest, so 0.5 becomes 128.
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (size_t i = 0; i < px_.size(); ++i) img.pixels[i] = byte(px_[i].r) << 16 | byte(px_[i].g) << 8 | byte(px_[i].b);
  return img;
}

float Hash01(int x, int y, uint32_t seed) {
  // The casts to unsigned give negative coordinates, which Brushed can pass, a defined value.
  uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(x)) * 0x9E3779B97F4A7C15ull ^
               static_cast<uint64_t>(static_cast<uint32_t>(y)) * 0xC2B2AE3D27D4EB4Full ^
               static_cast<uint64_t>(seed) * 0x165667B19E3779F9ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  // The top 24 bits fit a float exactly, so the largest result is (2^24 - 1) / 2^24, still below
  // 1.
  return static_cast<float>(h >> 40) / static_cast<float>(1ull << 24);
}

}  // namespace zelq::art
