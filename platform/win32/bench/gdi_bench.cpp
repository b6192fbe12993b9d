// Drawing costs: a full console paint and AlphaBlend against a plain copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "windows.h"
#include "zelq/gdi.h"

namespace {

// A 32-bit top-down DIB section in its own memory context.
struct Image {
  Image(int w, int h) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    old = SelectObject(dc, bitmap);
  }
  ~Image() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // A round sprite with soft edges, premultiplied.
  void PaintSprite() {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int dx = 2 * x - width, dy = 2 * y - height;
        int d = dx * dx + dy * dy, r = width * width;
        uint32_t a = d >= r ? 0 : d < r / 2 ? 255 : static_cast<uint32_t>(255 * (r - d) / (r / 2));
        uint32_t c = (x * 255 / width) * a / 255;
        bits[y * width + x] = a << 24 | c << 16 | (a / 2) << 8 | (255 - c) * a / 255;
      }
  }
  void PaintGradient() {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) bits[y * width + x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x40;
  }
  int width, height;
  HDC dc;
  HBITMAP bitmap;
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
  HFONT font = CreateFontA(-MulDiv(7, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  const char* texts[] = {"-20.0", "Anlg 1", "Mute", "Solo", "-inf", "0.0", "Talkback", "ADAT 8"};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (auto _ : state) {
    // One update: a main buffer over the window, drawn, then copied once.
    HDC buffer = CreateCompatibleDC(windowDc);
    HBITMAP pixels = CreateCompatibleBitmap(windowDc, w, h);
    HGDIOBJ previous = SelectObject(buffer, pixels);
    BitBlt(buffer, 0, 0, w, h, background.dc, 0, 0, SRCCOPY);
    for (int i = 0; i < 30; ++i)
      AlphaBlend(buffer, 20 + 36 * i, 100 + (i % 3) * 120, 35, 35, knob.dc, 0, 0, 35, 35, blend);
    HGDIOBJ oldFont = SelectObject(buffer, font);
    SetBkMode(buffer, TRANSPARENT);
    SetTextColor(buffer, RGB(0, 255, 0));
    for (int i = 0; i < 60; ++i) {
      const char* t = texts[i % 8];
      TextOutA(buffer, 4 + 18 * i, 300 + (i % 5) * 12, t, static_cast<int>(strlen(t)));
    }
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
    AlphaBlend(dst.dc, 0, 0, 1024, 1024, src.dc, 0, 0, 1024, 1024, blend);
    benchmark::DoNotOptimize(dst.bits);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_AlphaBlendMegapixel)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_CopyMegapixel(benchmark::State& state) {
  Image src(1024, 1024), dst(1024, 1024);
  src.PaintSprite();
  for (auto _ : state) {
    BitBlt(dst.dc, 0, 0, 1024, 1024, src.dc, 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(dst.bits);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_CopyMegapixel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
