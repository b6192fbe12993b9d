// Blits: BitBlt, StretchBlt, PatBlt and AlphaBlend, clipped on both sides.
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gdi_internal.h"
#include "win32/errors.h"

using namespace zelq::gdi;

namespace {

// Which destination pixels of one axis get a source pixel, and which one.
struct AxisMap {
  int first = 0;  // first destination pixel that is drawn
  int count = 0;  // how many, all with a source pixel
  bool unit = true;
  int64_t dstStart = 0, dstLen = 0, srcStart = 0, srcLen = 0;
  bool flip = false;

  // Only asked for drawn pixels, whose source lies inside the pixels.
  int Source(int dst) const {
    int64_t i = dst - dstStart;
    int64_t j = unit ? i : ((2 * i + 1) * srcLen) / (2 * dstLen);
    if (flip) j = srcLen - 1 - j;
    return static_cast<int>(srcStart + j);
  }
};

// dst and src are in pixel coordinates with signed lengths (negative
// mirrors). The drawn pixels lie inside [clipLo, clipHi) and read inside
// [srcLo, srcHi).
AxisMap MapAxis(int64_t dst, int64_t dstLen, int64_t src, int64_t srcLen, int clipLo, int clipHi, int srcLo,
                int srcHi) {
  AxisMap m;
  m.flip = (dstLen < 0) != (srcLen < 0);
  m.dstStart = dstLen < 0 ? dst + dstLen : dst;
  m.dstLen = dstLen < 0 ? -dstLen : dstLen;
  m.srcStart = srcLen < 0 ? src + srcLen : src;
  m.srcLen = srcLen < 0 ? -srcLen : srcLen;
  m.unit = m.dstLen == m.srcLen && !m.flip;
  if (m.dstLen == 0 || m.srcLen == 0) return m;
  int64_t lo = std::max<int64_t>(m.dstStart, clipLo);
  int64_t hi = std::min<int64_t>(m.dstStart + m.dstLen, clipHi);
  if (m.unit) {
    int64_t shift = m.srcStart - m.dstStart;
    lo = std::max<int64_t>(lo, srcLo - shift);
    hi = std::min<int64_t>(hi, srcHi - shift);
    if (hi > lo) {
      m.first = static_cast<int>(lo);
      m.count = static_cast<int>(hi - lo);
    }
    return m;
  }
  // Scaled: the source index is monotonic, so the drawn pixels are one run.
  int first = -1, last = -1;
  for (int64_t d = lo; d < hi; ++d) {
    int s = m.Source(static_cast<int>(d));
    if (s >= srcLo && s < srcHi) {
      if (first < 0) first = static_cast<int>(d);
      last = static_cast<int>(d);
    } else if (first >= 0) {
      break;
    }
  }
  if (first >= 0) {
    m.first = first;
    m.count = last - first + 1;
  }
  return m;
}

bool UsesSource(DWORD rop) {
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  return ((code & 0xCC) >> 2) != (code & 0x33);
}
bool UsesPattern(DWORD rop) {
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  return ((code & 0xF0) >> 4) != (code & 0x0F);
}

// Evaluates a ternary raster operation bit by bit: bit P*4 + S*2 + D of the
// code is the result for those inputs.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

// Each of the four channels times k / 255, rounded (k 0..255); two
// channels at a time in 16-bit lanes, which never carry into each other.
inline uint32_t Scale4(uint32_t p, uint32_t k) {
  uint32_t rb = (p & 0x00FF00FFu) * k + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * k + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// Channel by channel a + b, saturating at 255.
inline uint32_t AddSaturated4(uint32_t a, uint32_t b) {
  uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
  uint32_t ag = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu);
  rb |= ((rb >> 8) & 0x00010001u) * 0xFF;
  ag |= ((ag >> 8) & 0x00010001u) * 0xFF;
  return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

// Premultiplied source over the destination, as Scale4 and AddSaturated4 do
// it; opaque source pixels are copied and clear ones leave the destination.
inline void SourceOverPixel(uint32_t& d, uint32_t sp) {
  const uint32_t sa = sp >> 24;
  if (sa == 255)
    d = sp;
  else if (sp != 0)
    d = AddSaturated4(sp, Scale4(d, 255 - sa));
}

// The same over a run, four pixels at a time where the processor can.
void SourceOverRun(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), full = _mm_set1_epi32(255);
  for (; i + 4 <= n; i += 4) {
    const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i alpha = _mm_srli_epi32(sp, 24);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, full)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sp);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sp, zero)) == 0xFFFF) continue;
    const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    // 255 - alpha in each 16-bit lane of its pixel's four channels.
    const __m128i keep = _mm_sub_epi32(full, alpha);
    const __m128i keep2 = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
    const __m128i keepLo = _mm_unpacklo_epi32(keep2, keep2), keepHi = _mm_unpackhi_epi32(keep2, keep2);
    // x * k / 255 rounded: t = x * k + 128, (t + t / 256) / 256.
    auto scale = [&](__m128i x, __m128i k) {
      const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, k), half);
      return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i kept =
        _mm_packus_epi16(scale(_mm_unpacklo_epi8(dp, zero), keepLo), scale(_mm_unpackhi_epi8(dp, zero), keepHi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(sp, kept));
  }
#endif
  for (; i < n; ++i) SourceOverPixel(d[i], s[i]);
}

#if defined(__SSE2__)
// Each 8-bit channel of four pixels times its 16-bit lane of k / 255,
// rounded, as Scale4 does it: kLo for the first two pixels, kHi for the others.
inline __m128i ScaleLanes(__m128i p, __m128i kLo, __m128i kHi) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80);
  auto scale = [&](__m128i x, __m128i k) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, k), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  return _mm_packus_epi16(scale(_mm_unpacklo_epi8(p, zero), kLo), scale(_mm_unpackhi_epi8(p, zero), kHi));
}
#endif

// A premultiplied source faded by a constant alpha, then over the
// destination: Scale4 of the source, then SourceOverPixel.
void FadedSourceOverRun(uint32_t* d, const uint32_t* s, int n, uint32_t constant) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i full = _mm_set1_epi32(255), fade = _mm_set1_epi16(static_cast<short>(constant));
  for (; i + 4 <= n; i += 4) {
    const __m128i sp = ScaleLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), fade, fade);
    // Opaque and clear pixels need no case of their own: the blend leaves
    // the first as they are and the destination under the second.
    const __m128i keep = _mm_sub_epi32(full, _mm_srli_epi32(sp, 24));
    const __m128i keep2 = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
    const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i kept = ScaleLanes(dp, _mm_unpacklo_epi32(keep2, keep2), _mm_unpackhi_epi32(keep2, keep2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(sp, kept));
  }
#endif
  for (; i < n; ++i) SourceOverPixel(d[i], Scale4(s[i], constant));
}

// A source without alpha at a constant alpha: both sides scaled and added.
void ConstantBlendRun(uint32_t* d, const uint32_t* s, int n, uint32_t constant) {
  const uint32_t keep = 255 - constant;
  int i = 0;
#if defined(__SSE2__)
  const __m128i fade = _mm_set1_epi16(static_cast<short>(constant)), kept = _mm_set1_epi16(static_cast<short>(keep));
  for (; i + 4 <= n; i += 4) {
    const __m128i sp = ScaleLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), fade, fade);
    const __m128i dp = ScaleLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)), kept, kept);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(sp, dp));
  }
#endif
  for (; i < n; ++i) d[i] = AddSaturated4(Scale4(s[i], constant), Scale4(d[i], keep));
}

// One row of a copy. Skin images are narrow: a short row is copied in
// place, where the library's copy costs more in choosing its way than in
// moving the pixels.
inline void CopyRow(uint32_t* d, const uint32_t* s, int n) {
  if (n > 64) {
    std::memcpy(d, s, sizeof(uint32_t) * static_cast<size_t>(n));
    return;
  }
#if defined(__SSE2__)
  if (n >= 4) {
    auto copy4 = [d, s](int i) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      copy4(i);
      copy4(i + 4);
    }
    if (i + 4 <= n) copy4(i);
    // The last pixels as the four that end the row, again over a few already
    // copied: the row and its source never share memory.
    if (n % 4) copy4(n - 4);
    return;
  }
#endif
  for (int i = 0; i < n; ++i) d[i] = s[i];
}

struct Snapshot {
  std::vector<uint32_t> pixels;
};

// A source that shares its pixels with the destination is read from a copy,
// so an overlapping blit behaves as if through a temporary.
Canvas Detach(const Canvas& src, const Canvas& dst, Snapshot& keep) {
  if (src.view.top != dst.view.top || src.view.Empty()) return src;
  Canvas c = src;
  keep.pixels.resize(static_cast<size_t>(src.view.width) * src.view.height);
  for (int y = 0; y < src.view.height; ++y)
    std::memcpy(&keep.pixels[static_cast<size_t>(y) * src.view.width], src.view.Row(y),
                sizeof(uint32_t) * src.view.width);
  c.view = PixelView{keep.pixels.data(), src.view.width, src.view.width, src.view.height};
  return c;
}

// Which destination pixels a blit draws, each with a source pixel.
struct Coverage {
  AxisMap x, y;
  bool Empty() const { return x.count <= 0 || y.count <= 0; }
  RECT Rect() const { return RECT{x.first, y.first, x.first + x.count, y.first + y.count}; }
};

Coverage Cover(const Canvas& dst, int x, int y, int w, int h, const Canvas& src, int sx, int sy, int sw, int sh) {
  return Coverage{MapAxis(int64_t{x} + dst.offset.x, w, int64_t{sx} + src.offset.x, sw, dst.clip.left, dst.clip.right,
                          src.clip.left, src.clip.right),
                  MapAxis(int64_t{y} + dst.offset.y, h, int64_t{sy} + src.offset.y, sh, dst.clip.top, dst.clip.bottom,
                          src.clip.top, src.clip.bottom)};
}

// Runs op(destination run, source run, count) over every drawn row of one
// clip rectangle.
template <class Op>
void TransferPart(const Canvas& dst, const Canvas& src, const Coverage& cover, Op op) {
  const AxisMap& mx = cover.x;
  const AxisMap& my = cover.y;
  if (cover.Empty()) return;
  if (mx.unit && my.unit) {
    // Row after row on both sides: the pointers step by their strides.
    const uint32_t* s = src.view.Row(my.Source(my.first)) + mx.Source(mx.first);
    uint32_t* d = dst.view.Row(my.first) + mx.first;
    for (int rows = my.count; rows > 0; --rows, s += src.view.stride, d += dst.view.stride) op(d, s, mx.count);
    return;
  }
  std::vector<uint32_t> gathered;
  if (!mx.unit) gathered.resize(mx.count);
  for (int dy = my.first; dy < my.first + my.count; ++dy) {
    const uint32_t* srcRow = src.view.Row(my.Source(dy));
    uint32_t* d = dst.view.Row(dy) + mx.first;
    const uint32_t* s;
    if (mx.unit) {
      s = srcRow + mx.Source(mx.first);
    } else {
      for (int i = 0; i < mx.count; ++i) gathered[i] = srcRow[mx.Source(mx.first + i)];
      s = gathered.data();
    }
    op(d, s, mx.count);
  }
}

// The same over every rectangle the destination may draw in; `copied`, when
// given, learns what each part overwrote whole.
template <class Op>
void Transfer(const Canvas& dst, int x, int y, int w, int h, const Canvas& src, int sx, int sy, int sw, int sh, Op op,
              Bitmap* copied = nullptr) {
  ForEachClip(dst, [&](const Canvas& part) {
    const Coverage cover = Cover(part, x, y, w, h, src, sx, sy, sw, sh);
    if (cover.Empty()) return;
    if (copied) copied->Overwritten(cover.Rect());
    TransferPart(part, src, cover, op);
  });
}

struct Pair {
  std::shared_ptr<DeviceContext> dst, src;
};

bool Resolve(HDC dst, HDC src, Pair& out) {
  out.dst = LookupDC(dst);
  out.src = LookupDC(src);
  if (!out.dst || !out.src) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

BOOL PatternBlt(DeviceContext& dc, int x, int y, int w, int h, DWORD rop) {
  Canvas c = dc.Target();
  if (!c.Usable()) return TRUE;
  uint32_t pattern = 0;
  if (UsesPattern(rop)) {
    if (!dc.state.brushObject || !dc.state.brushObject->color) return TRUE;  // hollow brush paints nothing
    pattern = PixelFromColor(*dc.state.brushObject->color);
  }
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  ForEachClip(c, [&](const Canvas& part) {
    RECT r = ClipPixels(part, int64_t{x} + c.offset.x, int64_t{y} + c.offset.y, int64_t{x} + w + c.offset.x,
                        int64_t{y} + h + c.offset.y);
    for (int py = r.top; py < r.bottom; ++py) {
      uint32_t* row = part.view.Row(py);
      for (int px = r.left; px < r.right; ++px) row[px] = Rop3(code, pattern, 0, row[px]) | 0xFF000000u;
    }
  });
  return TRUE;
}

BOOL RasterBlt(HDC hdcDst, int x, int y, int w, int h, HDC hdcSrc, int sx, int sy, int sw, int sh, DWORD rop) {
  if (!UsesSource(rop)) {
    auto dc = LookupDC(hdcDst);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return PatternBlt(*dc, x, y, w, h, rop);
  }
  Pair p;
  if (!Resolve(hdcDst, hdcSrc, p)) return FALSE;
  Canvas src = p.src->Source();
  // A copy overwrites all it covers, so fills deferred there need not be written.
  Canvas dst = rop == SRCCOPY ? p.dst->RawTarget() : p.dst->Target();
  if (!dst.Usable() || !src.Usable()) return TRUE;
  Snapshot keep;
  src = Detach(src, dst, keep);
  if (rop == SRCCOPY) {
    // The rows do not overlap (a source sharing the destination's pixels is
    // a copy by now). A lambda, so that the copy is inlined in the row loop.
    Transfer(
        dst, x, y, w, h, src, sx, sy, sw, sh, [](uint32_t* d, const uint32_t* s, int n) { CopyRow(d, s, n); },
        p.dst->TargetBitmap());
    return TRUE;
  }
  uint32_t pattern = 0;
  if (UsesPattern(rop) && p.dst->state.brushObject && p.dst->state.brushObject->color)
    pattern = PixelFromColor(*p.dst->state.brushObject->color);
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, [code, pattern](uint32_t* d, const uint32_t* s, int n) {
    for (int i = 0; i < n; ++i) d[i] = Rop3(code, pattern, s[i], d[i]) | 0xFF000000u;
  });
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  if (width <= 0 || height <= 0) return LookupDC(dst) ? TRUE : FALSE;
  return RasterBlt(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop) {
  if (!width || !height || (UsesSource(rop) && (!srcWidth || !srcHeight))) return LookupDC(dst) ? TRUE : FALSE;
  if (!UsesSource(rop)) return RasterBlt(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
  return RasterBlt(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  auto dc = LookupDC(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (UsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PatternBlt(*dc, x, y, width, height, rop);
}

BOOL AlphaBlend(HDC hdcDst, int x, int y, int width, int height, HDC hdcSrc, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend) {
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0 || width < 0 ||
      height < 0 || srcWidth < 0 || srcHeight < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pair p;
  if (!Resolve(hdcDst, hdcSrc, p)) return FALSE;
  if (!width || !height || !srcWidth || !srcHeight) return TRUE;
  Canvas dst = p.dst->Target();
  Canvas src = p.src->Source();
  if (!dst.Usable() || !src.Usable()) return TRUE;
  Snapshot keep;
  src = Detach(src, dst, keep);
  const uint32_t constant = blend.SourceConstantAlpha;
  if (blend.AlphaFormat & AC_SRC_ALPHA) {
    Transfer(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight,
             [constant](uint32_t* d, const uint32_t* s, int n) {
               if (constant == 255)
                 SourceOverRun(d, s, n);
               else
                 FadedSourceOverRun(d, s, n, constant);
             });
  } else {
    Transfer(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight,
             [constant](uint32_t* d, const uint32_t* s, int n) { ConstantBlendRun(d, s, n, constant); });
  }
  return TRUE;
}
