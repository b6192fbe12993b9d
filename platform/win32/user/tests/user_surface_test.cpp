// A top-level window's surface across resizes: the pixels that stay inside
// keep their places, the new ones show the unpainted grey, and a context
// still open on the surface keeps the one it drew on.
#include <gtest/gtest.h>

#include "user_test_util.h"
#include "zelq/display.h"
#include "zelq/gdi.h"

namespace {

using namespace usertest;

constexpr uint32_t kUnpainted = 0xFFD4D0C8u;

// A pixel value that tells where it was drawn.
uint32_t Mark(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x); }

class SurfaceTest : public WindowTest {
 protected:
  HWND Popup(SIZE s) { return Make(u"Recorder", WS_POPUP, {0, 0, s.cx, s.cy}); }
  // Marks every pixel through a window context.
  static void MarkAll(HWND h) {
    HDC dc = GetWindowDC(h);
    auto s = zelq::SurfaceOfDC(dc);
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) s->at(x, y) = Mark(x, y);
    ReleaseDC(h, dc);
  }
  static void Resize(HWND h, SIZE s) {
    SetWindowPos(h, nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOREDRAW);
  }
  // Every pixel of the surface: marks inside the kept part, grey elsewhere.
  static void ExpectKept(const zelq::Surface& s, SIZE was) {
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const uint32_t want = x < was.cx && y < was.cy ? Mark(x, y) : kUnpainted;
        ASSERT_EQ(s.pixels[static_cast<size_t>(y) * s.width + x], want) << "at " << x << "," << y;
      }
  }
};

struct ResizeCase {
  SIZE from, to;
};

TEST_F(SurfaceTest, ResizesKeepThePixelsThatStayInside) {
  const ResizeCase cases[] = {
      {{40, 30}, {90, 30}}, {{40, 30}, {40, 70}}, {{40, 30}, {90, 70}},     {{90, 70}, {40, 30}},
      {{90, 30}, {40, 30}}, {{40, 70}, {40, 30}}, {{40, 30}, {90, 10}},     {{90, 10}, {40, 30}},
      {{40, 30}, {1, 1}},   {{1, 1}, {300, 200}}, {{300, 200}, {299, 201}}, {{90, 10}, {30, 20}},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.cx << "x" << c.from.cy << " to " << c.to.cx << "x" << c.to.cy);
    HWND h = Popup(c.from);
    ASSERT_TRUE(h);
    MarkAll(h);
    Resize(h, c.to);
    auto s = zelq::WindowSurface(h);
    ASSERT_EQ(s->width, c.to.cx);
    ASSERT_EQ(s->height, c.to.cy);
    ExpectKept(*s, c.from);
    s.reset();
    // And once more from there, over memory already moved once.
    MarkAll(h);
    Resize(h, c.from);
    s = zelq::WindowSurface(h);
    ExpectKept(*s, c.to);
    DestroyWindow(h);
  }
}

TEST_F(SurfaceTest, AContextOpenAcrossAResizeKeepsTheSurfaceItDrawsOn) {
  HWND h = Popup({50, 40});
  MarkAll(h);
  HDC open = GetWindowDC(h);
  auto before = zelq::SurfaceOfDC(open);
  Resize(h, {80, 20});
  EXPECT_EQ(before->width, 50);
  EXPECT_EQ(before->height, 40);
  ExpectKept(*before, {50, 40});
  auto after = zelq::WindowSurface(h);
  EXPECT_NE(after.get(), before.get());
  ExpectKept(*after, {50, 40});
  ReleaseDC(h, open);
}

}  // namespace

// A window sized again and again before anything draws in it (a start-up
// before its window shows) is grey everywhere at each size, and what it
// draws afterwards moves with it as before.
TEST_F(SurfaceTest, AWindowResizedBeforeItDrawsIsGreyThroughoutThenKeepsWhatItDraws) {
  const SIZE sizes[] = {{40, 30}, {90, 30}, {90, 70}, {30, 20}, {300, 200}, {299, 201}};
  HWND h = Popup(sizes[0]);
  ASSERT_TRUE(h);
  for (const SIZE& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy);
    Resize(h, size);
    auto s = zelq::WindowSurface(h);
    ASSERT_EQ(s->width, size.cx);
    ASSERT_EQ(s->height, size.cy);
    ExpectKept(*s, {0, 0});
  }
  MarkAll(h);
  Resize(h, {320, 150});
  ExpectKept(*zelq::WindowSurface(h), {299, 150});
  DestroyWindow(h);
}

// The same unseen: nothing looks at the pixels between the sizes, so they
// are made only when the window first draws, grey at its last size. One
// size is past the room a screen-wide surface keeps, and a window goes
// while its memory may still be being faulted in.
TEST_F(SurfaceTest, AWindowSizedUnseenIsGreyAtItsLastSizeWhenItFirstDraws) {
  HWND gone = Popup({2000, 1500});
  ASSERT_TRUE(gone);
  DestroyWindow(gone);
  const SIZE sizes[] = {{40, 30}, {90, 70}, {2000, 1500}, {30, 20}, {300, 200}};
  HWND h = Popup(sizes[0]);
  ASSERT_TRUE(h);
  for (const SIZE& size : sizes) Resize(h, size);
  HDC dc = GetWindowDC(h);
  auto drawn = zelq::SurfaceOfDC(dc);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) drawn->at(x, y) = Mark(x, y);
  ReleaseDC(h, dc);
  auto s = zelq::WindowSurface(h);
  ASSERT_EQ(s->width, 300);
  ASSERT_EQ(s->height, 200);
  ExpectKept(*s, {20, 10});
  DestroyWindow(h);
}
