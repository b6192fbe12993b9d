// Points, sizes and displacements of the control tree. Every one is two
// signed 16-bit values; the packed 32-bit forms differ in which half holds
// which value, so each type packs itself:
//   point:        x in the high 16 bits, y in the low 16 bits
//   size:         height in the high 16 bits, width in the low 16 bits
//   displacement: dy in the high 16 bits, dx in the low 16 bits
#pragma once
#include <cstdint>

struct PackedPoint {
  int16_t x = 0;
  int16_t y = 0;

  static constexpr PackedPoint FromPacked(uint32_t v) {
    return {static_cast<int16_t>(v >> 16), static_cast<int16_t>(v & 0xFFFF)};
  }
  constexpr uint32_t Packed() const {
    return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
  }
  // Component sums and differences wrap to 16 bits, as the packed values do.
  constexpr PackedPoint operator+(PackedPoint o) const {
    return {static_cast<int16_t>(x + o.x), static_cast<int16_t>(y + o.y)};
  }
  constexpr PackedPoint operator-(PackedPoint o) const {
    return {static_cast<int16_t>(x - o.x), static_cast<int16_t>(y - o.y)};
  }
  constexpr bool operator==(const PackedPoint&) const = default;
};

struct PackedSize {
  int16_t width = 0;
  int16_t height = 0;

  static constexpr PackedSize FromPacked(uint32_t v) {
    return {static_cast<int16_t>(v & 0xFFFF), static_cast<int16_t>(v >> 16)};
  }
  constexpr uint32_t Packed() const {
    return (static_cast<uint32_t>(static_cast<uint16_t>(height)) << 16) | static_cast<uint16_t>(width);
  }
  constexpr bool operator==(const PackedSize&) const = default;
};

struct PackedOffset {
  int16_t dx = 0;
  int16_t dy = 0;

  static constexpr PackedOffset FromPacked(uint32_t v) {
    return {static_cast<int16_t>(v & 0xFFFF), static_cast<int16_t>(v >> 16)};
  }
  constexpr uint32_t Packed() const {
    return (static_cast<uint32_t>(static_cast<uint16_t>(dy)) << 16) | static_cast<uint16_t>(dx);
  }
  constexpr bool operator==(const PackedOffset&) const = default;
};

// The part of an image that DrawImagePart copies; only the rows of its two
// corners count. Packed: top-left in the low 32 bits, bottom-right in the high.
struct PartRect {
  PackedPoint topLeft;
  PackedPoint bottomRight;

  static constexpr PartRect FromPacked(uint64_t v) {
    return {PackedPoint::FromPacked(static_cast<uint32_t>(v)), PackedPoint::FromPacked(static_cast<uint32_t>(v >> 32))};
  }
  constexpr uint64_t Packed() const { return (static_cast<uint64_t>(bottomRight.Packed()) << 32) | topLeft.Packed(); }
};
