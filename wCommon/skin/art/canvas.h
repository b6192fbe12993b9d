// Anti-aliased drawing for the skin art: shapes given by their signed
// distance, filled with a colour or a paint, blended into a float canvas.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace zelq::art {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// 0xRRGGBB as a colour.
constexpr Rgb Hex(uint32_t v) { return {((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f}; }
Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb c, float f);

// An 8-bit image, top-down rows of 0x00RRGGBB.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Box {
  float x0, y0, x1, y1;
};

// A region of the plane: negative distance inside, positive outside.
class Shape {
 public:
  virtual ~Shape() = default;
  virtual float Distance(float x, float y) const = 0;
  virtual Box Bounds() const = 0;
};

class RoundRect : public Shape {
 public:
  // Edges in pixel coordinates (x1, y1 exclusive), corner radius r.
  RoundRect(float x0, float y0, float x1, float y1, float r);
  float Distance(float x, float y) const override;
  Box Bounds() const override { return b_; }

 private:
  Box b_;
  float r_;
};

class Disc : public Shape {
 public:
  Disc(float cx, float cy, float r);
  float Distance(float x, float y) const override;
  Box Bounds() const override;

 private:
  float cx_, cy_, r_;
};

// A line from a to b with round ends, of half-width r.
class Capsule : public Shape {
 public:
  Capsule(float ax, float ay, float bx, float by, float r);
  float Distance(float x, float y) const override;
  Box Bounds() const override;

 private:
  float ax_, ay_, bx_, by_, r_;
};

// A convex polygon, points in either winding.
class Polygon : public Shape {
 public:
  explicit Polygon(std::vector<std::pair<float, float>> points);
  float Distance(float x, float y) const override;
  Box Bounds() const override;

 private:
  std::vector<std::pair<float, float>> p_;
  float sign_ = 1;
};

// a without b.
class Without : public Shape {
 public:
  Without(const Shape& a, const Shape& b) : a_(a), b_(b) {}
  float Distance(float x, float y) const override;
  Box Bounds() const override { return a_.Bounds(); }

 private:
  const Shape& a_;
  const Shape& b_;
};

// Colour at a point of the plane.
using Paint = std::function<Rgb(float x, float y)>;
Paint Solid(Rgb c);
// Top colour at y0, bottom colour at y1, clamped outside.
Paint Vertical(float y0, float y1, Rgb top, Rgb bottom);

class Canvas {
 public:
  Canvas(int width, int height, Rgb fill = {});

  int width() const { return w_; }
  int height() const { return h_; }
  Rgb Get(int x, int y) const { return px_[Index(x, y)]; }
  void Set(int x, int y, Rgb c);

  // Lays c over one pixel with opacity a (0..1); outside pixels are ignored.
  void Blend(int x, int y, Rgb c, float a);
  // Fills a shape. feather widens the soft edge (1 = a one-pixel edge).
  void Fill(const Shape& s, const Paint& p, float opacity = 1, float feather = 1);
  void Fill(const Shape& s, Rgb c, float opacity = 1, float feather = 1);
  // Pixel-exact rectangle, clipped.
  void Rect(int x, int y, int w, int h, Rgb c, float opacity = 1);
  // Runs f(x, y, colour&) on every pixel of a rectangle, clipped.
  void Each(int x, int y, int w, int h, const std::function<void(int, int, Rgb&)>& f);
  // Copies a rectangle of an image to (dx, dy).
  void Paste(const Image& src, int sx, int sy, int w, int h, int dx, int dy);

  Image ToImage() const;

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * w_ + x; }
  int w_, h_;
  std::vector<Rgb> px_;
};

// Deterministic noise in [0, 1) for a pixel and a seed.
float Hash01(int x, int y, uint32_t seed);

}  // namespace zelq::art
