/*
 * Checks that painting during an update goes to off-screen buffers and reaches the window in one
 * go when the outermost update ends. The fixture hands BufferedUpdates a factory that opens
 * contexts on one in-memory surface and counts its calls. Tests pair Begin with End, paint through
 * the pointers from NewSubBuffer and read pixels back from that surface.
 */
#include <gtest/gtest.h>

#include "BufferedDC.h"
#include "framework_test_util.h"
#include "zelq/gdi.h"

namespace {

constexpr uint32_t kWindow = 0xFF202020u;
constexpr uint32_t kUndefined = 0xFFFF00FFu;  // what fresh buffers hold

class BufferedUpdatesTest : public ::testing::Test {
 protected:
  // No test paints in this colour, so a buffer pixel left uncovered differs from both window and
  // painted content. The setting outlives the fixture, hence the reset in TearDown.
  void SetUp() override { zelq::SetNewBitmapFill(kUndefined); }
  void TearDown() override { zelq::SetNewBitmapFill(0xFF000000u); }

  // The window's client area: a surface whose contexts the factory hands out.
  fwtest::SurfaceDC window{40, 30, kWindow};
  int opened = 0;
  BufferedUpdates updates{[this] {
    ++opened;
    auto dc = std::make_unique<CDC>();
    // The surface is owned by the fixture's window, so the shared pointer gets a deleter that does
    // nothing; the default one would delete a member.
    dc->Attach(zelq::CreateSurfaceDC(std::shared_ptr<zelq::Surface>(&window.surface(), [](zelq::Surface*) {}), {0, 0},
                                     {0, 0, 40, 30}));
    return dc;
  }};

  static void Paint(CDC* dc, int w, int h, COLORREF c) {
    ASSERT_NE(dc, nullptr);
    CBrush brush;
    brush.CreateSolidBrush(c);
    CRect r(0, 0, w, h);
    dc->FillRect(&r, &brush);
  }
};

TEST_F(BufferedUpdatesTest, NestedUpdatesReachTheWindowOnceAtTheOutermostEnd) {
  const int objects = zelq::GdiObjectCount();
  EXPECT_EQ(updates.NewSubBuffer({0, 0}, {5, 5}), nullptr) << "no update open";

  updates.Begin({10, 5}, {20, 10});
  Paint(updates.NewSubBuffer({10, 5}, {20, 10}), 20, 10, RGB(0, 0, 200));
  updates.Begin({12, 6}, {4, 4});  // a control redrawn inside: only the depth changes
  Paint(updates.NewSubBuffer({12, 6}, {4, 4}), 4, 4, RGB(0, 200, 0));
  updates.End();
  EXPECT_EQ(updates.Depth(), 1);
  EXPECT_EQ(window.Count(kWindow), 40u * 30u) << "nothing shown before the outermost end";
  updates.End();
  EXPECT_EQ(updates.Depth(), 0);
  EXPECT_EQ(opened, 1);

  EXPECT_EQ(window.Pixel(10, 5), 0xFF0000C8u);
  EXPECT_EQ(window.Pixel(29, 14), 0xFF0000C8u);
  EXPECT_EQ(window.Pixel(12, 6), 0xFF00C800u);
  EXPECT_EQ(window.Pixel(15, 9), 0xFF00C800u);
  EXPECT_EQ(window.Pixel(16, 10), 0xFF0000C8u);
  EXPECT_EQ(window.Pixel(9, 5), kWindow);
  EXPECT_EQ(window.Pixel(30, 5), kWindow);
  // The inner 4 x 4 block lies within the outer 20 x 10 one, so 200 pixels change, not 216.
  EXPECT_EQ(window.Count(kWindow), 40u * 30u - 200u);

  updates.End();  // unbalanced: nothing happens
  EXPECT_EQ(updates.Depth(), 0);
  EXPECT_EQ(zelq::GdiObjectCount(), objects) << "buffers and contexts freed";
}

TEST_F(BufferedUpdatesTest, SubBuffersStartUndefinedAndClipToTheUpdate) {
  updates.Begin({0, 0}, {40, 30});
  updates.NewSubBuffer({0, 0}, {40, 30});                                   // drawn by nobody
  // From (35,25) only 5 x 5 of the 10 x 10 pixels fall inside the update, so (39,29) is painted
  // and (34,29) is not.
  Paint(updates.NewSubBuffer({35, 25}, {10, 10}), 10, 10, RGB(200, 0, 0));  // runs over the edge
  updates.NewSubBuffer({-3, -3}, {0, 0});                                   // zero size: a surface all the same
  updates.End();
  EXPECT_EQ(window.Pixel(0, 0), kUndefined) << "what a control does not cover shows the buffer's first content";
  EXPECT_EQ(window.Pixel(39, 29), 0xFFC80000u);
  EXPECT_EQ(window.Pixel(34, 29), kUndefined);
}

TEST_F(BufferedUpdatesTest, APaintDuringAnUpdateDrawsIntoIt) {
  updates.Begin({0, 0}, {40, 30});
  auto paint = std::make_unique<CDC>();
  paint->Attach(zelq::CreateSurfaceDC(std::make_shared<zelq::Surface>(), {0, 0}, {0, 0, 1, 1}));
  // This context is clipped to a single pixel, so a fully painted window with one factory call
  // shows that the nested update used the outer buffers.
  updates.BeginWith(std::move(paint), {0, 0}, {40, 30});
  Paint(updates.NewSubBuffer({0, 0}, {40, 30}), 40, 30, RGB(1, 2, 3));
  updates.End();
  updates.End();
  EXPECT_EQ(window.Count(0xFF010203u), 40u * 30u);
  EXPECT_EQ(opened, 1);
}

}  // namespace
