// Drawing costs: a full console paint and AlphaBlend against a plain copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "windows.h"
#include "zelq/gdi.h"

namespace {

// A 32-bit top-down DIB section in its own memory context.
struct Image {
  Image(int w, int h) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run top-down, which is why the painters can address pixel
    // (x, y) as bits[y * width + x].
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    // The section owns this memory, so bits is valid only until the bitmap is deleted.
    bits = static_cast<uint32_t*>(p);
    old = SelectObject(dc, bitmap);
  }
  ~Image() {
    // The old bitmap goes back first, because a bitmap still selected into a context must not be
    // deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // A round sprite with soft edges, premultiplied.
  void PaintSprite() {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Distances are doubled so the centre needs no halves, and d >= r is outside the circle.
        // At 35 by 35, r is 1225: pixel (17, 17) has d = 2 and is opaque, while (31, 17) has d =
        // 730 and gets alpha 255 * 495 / 612 = 206.
        int dx = 2 * x - width, dy = 2 * y - height;
        int d = dx * dx + dy * dy, r = width * width;
        uint32_t a = d >= r ? 0 : d < r / 2 ? 255 : static_cast<uint32_t>(255 * (r - d) / (r / 2));
        // Scaling by a keeps each colour at or below its alpha, as premultiplied pixels must be.
        uint32_t c = (x * 255 / width) * a / 255;
        bits[y * width + x] = a << 24 | c << 16 | (a / 2) << 8 | (255 - c) * a / 255;
      }
  }
  // Every pixel partly transparent, premultiplied: no pixel can be copied or skipped.
  void PaintTranslucent() {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Alpha runs from 1 to 253 and wraps, so it never reaches 0 or 255: x + y = 252 gives 253,
        // and 253 gives 1 again.
        uint32_t a = 1 + static_cast<uint32_t>(x + y) % 253;
        bits[y * width + x] = a << 24 | (a * (x & 0xFF) / 255) << 16 | (a * (y & 0xFF) / 255) << 8 | a / 3;
      }
  }
  void PaintGradient() {
    // Alpha is 0xFF throughout, so this serves as an opaque background. Red and green repeat every
    // 256 pixels.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) bits[y * width + x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x40;
  }
  int width, height;
  HDC dc;
  HBITMAP bitmap;
  // The bitmap the context held at first, kept for the destructor.
  HGDIOBJ old;
  uint32_t* bits;
};

void BM_ConsolePaint(benchmark::State& state) {
  const int w = 1096, h = 479;
  auto window = std::make_shared<zelq::Surface>();
  window->Resize(w, h);
  HDC windowDc = zelq::CreateSurfaceDC(window, POINT{0, 0}, RECT{0, 0, w, h});
  Image background(w, h);
  background.PaintGradient();
  Image knob(35, 35);
  knob.PaintSprite();
  // MulDiv(7, 96, 72) rounds 9.33 to 9. The minus sign asks for a character height of 9 pixels
  // rather than a cell height.
  HFONT font = CreateFontA(-MulDiv(7, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  const char* texts[] = {"-20.0", "Anlg 1", "Mute", "Solo", "-inf", "0.0", "Talkback", "ADAT 8"};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (auto _ : state) {
    // One update: a main buffer over the window, drawn, then copied once.
    HDC buffer = CreateCompatibleDC(windowDc);
    HBITMAP pixels = CreateCompatibleBitmap(windowDc, w, h);
    HGDIOBJ previous = SelectObject(buffer, pixels);
    BitBlt(buffer, 0, 0, w, h, background.dc, 0, 0, SRCCOPY);
    // Knobs stand 36 pixels apart in three staggered rows. The last starts at x = 1064 and ends at
    // 1099, so its final 3 columns are clipped at the width of 1096.
    for (int i = 0; i < 30; ++i)
      AlphaBlend(buffer, 20 + 36 * i, 100 + (i % 3) * 120, 35, 35, knob.dc, 0, 0, 35, 35, blend);
    HGDIOBJ oldFont = SelectObject(buffer, font);
    SetBkMode(buffer, TRANSPARENT);
    SetTextColor(buffer, RGB(0, 255, 0));
    for (int i = 0; i < 60; ++i) {
      const char* t = texts[i % 8];
      TextOutA(buffer, 4 + 18 * i, 300 + (i % 5) * 12, t, static_cast<int>(strlen(t)));
    }
    // Font and bitmap are swapped back out before anything is deleted. That also leaves font free
    // of any context when it is deleted after the loop.
    SelectObject(buffer, oldFont);
    BitBlt(windowDc, 0, 0, w, h, buffer, 0, 0, SRCCOPY);
    SelectObject(buffer, previous);
    DeleteObject(pixels);
    DeleteDC(buffer);
    benchmark::DoNotOptimize(window->pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  DeleteObject(font);
  DeleteDC(windowDc);
}
BENCHMARK(BM_ConsolePaint)->Unit(benchmark::kMicrosecond);

void BM_AlphaBlendMegapixel(benchmark::State& state) {
  Image src(1024, 1024), dst(1024, 1024);
  src.PaintSprite();
  dst.PaintGradient();
  BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(state.range(0)), AC_SRC_ALPHA};
  for (auto _ : state) {
    // dst is painted only once, so each round blends over the result of the round before.
    AlphaBlend(dst.dc, 0, 0, 1024, 1024, src.dc, 0, 0, 1024, 1024, blend);
    benchmark::DoNotOptimize(dst.bits);
  }
  // Items are pixels here, so the reported rate is pixels per second.
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_AlphaBlendMegapixel)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);

// The reference: premultiplied source over the destination as a plain loop,
// channel by channel, the source first faded by the constant alpha; each
// product / 255 rounded, the sum saturated.
void PlainSourceOver(const uint32_t* src, uint32_t* dst, size_t count, uint32_t constant) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t s = src[i], d = dst[i];
    // The share of the destination that stays, taken from the faded source alpha. Source alpha 128
    // at constant 128 fades to (16384 + 127) / 255 = 64, so keep is 191.
    const uint32_t keep = 255 - ((s >> 24) * constant + 127) / 255;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      // Adding 127 before dividing by 255 rounds to the nearest value. With keep at 191, a
      // destination alpha of 255 contributes 191, and the faded 64 brings the sum back to 255. The
      // cap matters only for a source colour above its own alpha, since premultiplied input cannot
      // pass 255.
      const uint32_t v = (((s >> shift) & 0xFF) * constant + 127) / 255 + (((d >> shift) & 0xFF) * keep + 127) / 255;
      out |= (v > 255 ? 255 : v) << shift;
    }
    dst[i] = out;
  }
}

// AlphaBlend of 1 Mpixel (a sprite with soft edges, or a source partly
// transparent everywhere) at a constant alpha, against the plain loop over
// the same pixels, each the best of its rounds in the same run.
void BM_AlphaBlendAgainstPlainLoop(benchmark::State& state) {
  constexpr int kSide = 1024;
  const auto constant = static_cast<uint32_t>(state.range(1));
  Image src(kSide, kSide), dst(kSide, kSide);
  if (state.range(0) == 0)
    src.PaintSprite();
  else
    src.PaintTranslucent();
  std::vector<uint32_t> plain(static_cast<size_t>(kSide) * kSide);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(constant), AC_SRC_ALPHA};
  using Clock = std::chrono::steady_clock;
  double blendBest = 1e9, plainBest = 1e9;
  for (auto _ : state) {
    // Both sides start from the same fresh gradient, and the painting and the memcpy below stay
    // outside the timed spans.
    dst.PaintGradient();
    auto t0 = Clock::now();
    AlphaBlend(dst.dc, 0, 0, kSide, kSide, src.dc, 0, 0, kSide, kSide, blend);
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(dst.bits);
    dst.PaintGradient();
    std::memcpy(plain.data(), dst.bits, plain.size() * sizeof(uint32_t));
    auto t2 = Clock::now();
    PlainSourceOver(src.bits, plain.data(), plain.size(), constant);
    auto t3 = Clock::now();
    benchmark::DoNotOptimize(plain.data());
    // The minimum drops rounds that were slowed by other work on the machine.
    blendBest = std::min(blendBest, std::chrono::duration<double>(t1 - t0).count());
    plainBest = std::min(plainBest, std::chrono::duration<double>(t3 - t2).count());
  }
  // Both give the same pixels, or the comparison means nothing.
  dst.PaintGradient();
  // The copy must be taken before AlphaBlend runs, because that call overwrites dst.bits in place.
  std::vector<uint32_t> expected(dst.bits, dst.bits + plain.size());
  PlainSourceOver(src.bits, expected.data(), expected.size(), constant);
  AlphaBlend(dst.dc, 0, 0, kSide, kSide, src.dc, 0, 0, kSide, kSide, blend);
  if (!std::equal(expected.begin(), expected.end(), dst.bits))
    state.SkipWithError("AlphaBlend differs from the plain loop");
  // The largest ratio to the plain loop that counts as within the goal, tighter when no constant
  // fade is asked for.
  const double limit = constant == 255 ? 1.2 : 1.5;
  state.counters["alphablend_us"] = blendBest * 1e6;
  state.counters["plain_loop_us"] = plainBest * 1e6;
  state.counters["ratio"] = blendBest / plainBest;
  state.counters["limit"] = limit;
  // At or below 1 means within the limit, whichever constant ran: a ratio of 1.35 at constant 128
  // gives 1.35 / 1.5 = 0.9.
  state.counters["ratio_of_limit"] = blendBest / plainBest / limit;
}
// Four cases, each source with each constant. The framework's own time per iteration also covers
// the repaints and both methods, so read the counters instead.
BENCHMARK(BM_AlphaBlendAgainstPlainLoop)
    ->ArgNames({"translucent", "constant"})
    ->ArgsProduct({{0, 1}, {255, 128}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(40);

void BM_CopyMegapixel(benchmark::State& state) {
  Image src(1024, 1024), dst(1024, 1024);
  src.PaintSprite();
  for (auto _ : state) {
    // SRCCOPY replaces every destination pixel, so dst needs no painting first.
    BitBlt(dst.dc, 0, 0, 1024, 1024, src.dc, 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(dst.bits);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_CopyMegapixel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
