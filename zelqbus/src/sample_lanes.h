// Four float samples at once in the compiler's vector type, for the loops
// over a block that plain loops leave scalar or keep their partial results
// in memory. Every lane rounds as the scalar expression would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelqbus::lanes {

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t Bits __attribute__((vector_size(16)));
inline constexpr size_t kWidth = 4;

inline Lanes Load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

inline Lanes Splat(float x) { return Lanes{x, x, x, x}; }

inline Lanes Abs(Lanes v) {
  Bits b;
  std::memcpy(&b, &v, sizeof b);
  b &= 0x7FFFFFFF;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

inline Lanes Max(Lanes a, Lanes b) { return a > b ? a : b; }

inline float Largest(Lanes v) {
  float m = v[0];
  for (size_t j = 1; j < kWidth; ++j) m = v[j] > m ? v[j] : m;
  return m;
}

}  // namespace zelqbus::lanes
