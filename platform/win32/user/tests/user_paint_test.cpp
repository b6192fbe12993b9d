// Invalid regions, the order windows paint in and what their contexts may
// draw over, seen in the pixels of the top-level window.
#include <gtest/gtest.h>

#include <map>

#include "user_test_util.h"

namespace {

using namespace usertest;

// Windows of class "Painter" fill their whole client area with their colour
// (GWLP_USERDATA) when painted, and count their paints.
std::map<HWND, int>& Paints() {
  static std::map<HWND, int> paints;
  return paints;
}

LRESULT CALLBACK PainterProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      ++Paints()[h];
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT all;
      GetClientRect(h, &all);
      HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(h, GWLP_USERDATA)));
      FillRect(dc, &all, b);
      DeleteObject(b);
      EndPaint(h, &ps);
      return 0;
    }
  }
  return DefWindowProcW(h, m, wp, lp);
}

constexpr COLORREF kRed = RGB(200, 0, 0), kGreen = RGB(0, 160, 0), kBlue = RGB(0, 0, 200), kGrey = RGB(90, 90, 90);

class PaintTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Paints().clear();
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = PainterProc;
    c.lpszClassName = u"Painter";
    ASSERT_NE(RegisterClassExW(&c), 0);
  }
  void TearDown() override {
    WindowTest::TearDown();
    UnregisterClassW(u"Painter", nullptr);
  }

  // A painter: top-level (popup, no frame) at screen {100,100} sized 200x160,
  // or a child at the rectangle of its parent's client area.
  HWND Painter(COLORREF color, HWND parent = nullptr, RECT r = {100, 100, 300, 260}, DWORD style = 0) {
    style |= WS_VISIBLE | (parent ? WS_CHILD : WS_POPUP);
    HWND h = Make(u"Painter", style, r, parent);
    SetColor(h, color);
    return h;
  }
  static void SetColor(HWND h, COLORREF color) { SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(color)); }

  // The colour shown at a point of the window's client area.
  static COLORREF At(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    HWND top = GetAncestor(h, GA_ROOT);
    RECT w;
    GetWindowRect(top, &w);
    auto s = zelq::WindowSurface(top);
    if (!s || p.x < w.left || p.y < w.top || p.x >= w.left + s->width || p.y >= w.top + s->height) return CLR_INVALID;
    uint32_t v = s->pixels[static_cast<size_t>(p.y - w.top) * s->width + (p.x - w.left)];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
};

TEST_F(PaintTest, TheUpdateRegionIsTheRectanglesInvalidatedNotTheirBox) {
  HWND w = Painter(kRed);
  zelq::automation::Pump();
  ASSERT_EQ(At(w, 100, 80), kRed);
  SetColor(w, kGreen);
  RECT a{10, 10, 30, 30}, b{60, 60, 80, 80};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);

  HRGN update = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(w, update, FALSE), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(update, 15, 15));
  EXPECT_TRUE(PtInRegion(update, 79, 79));
  EXPECT_FALSE(PtInRegion(update, 45, 45));
  DeleteObject(update);
  RECT box;
  ASSERT_TRUE(GetUpdateRect(w, &box, FALSE));
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.bottom, 80);

  zelq::automation::Pump();
  EXPECT_EQ(At(w, 15, 15), kGreen);
  EXPECT_EQ(At(w, 75, 75), kGreen);
  EXPECT_EQ(At(w, 45, 45), kRed) << "painted between the two rectangles";
  EXPECT_EQ(At(w, 15, 75), kRed);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(PaintTest, ValidatingPartOfTheAreaLeavesTheRestToPaint) {
  HWND w = Painter(kRed);
  zelq::automation::Pump();
  SetColor(w, kGreen);
  InvalidateRect(w, nullptr, FALSE);
  RECT left{0, 0, 100, 160};
  ValidateRect(w, &left);
  HRGN right = CreateRectRgn(150, 0, 200, 80);
  ValidateRgn(w, right);
  DeleteObject(right);
  zelq::automation::Pump();
  EXPECT_EQ(At(w, 50, 50), kRed);
  EXPECT_EQ(At(w, 175, 40), kRed);
  EXPECT_EQ(At(w, 175, 120), kGreen);
  EXPECT_EQ(At(w, 120, 40), kGreen);

  // A region invalidated paints that region only.
  SetColor(w, kBlue);
  HRGN two = CreateRectRgn(0, 0, 20, 20);
  HRGN other = CreateRectRgn(180, 140, 200, 160);
  EXPECT_EQ(CombineRgn(two, two, other, RGN_OR), COMPLEXREGION);
  InvalidateRgn(w, two, FALSE);
  DeleteObject(two);
  DeleteObject(other);
  zelq::automation::Pump();
  EXPECT_EQ(At(w, 5, 5), kBlue);
  EXPECT_EQ(At(w, 190, 150), kBlue);
  EXPECT_EQ(At(w, 100, 80), kGreen);
}

// A parent over its child: with WS_CLIPCHILDREN its drawing leaves the child
// alone and invalidating it does not repaint the child; without, the child
// is painted again after the parent painted over it.
TEST_F(PaintTest, AParentClipsItsChildrenOrHasThemPaintedAfterIt) {
  for (bool clips : {true, false}) {
    SCOPED_TRACE(clips ? "WS_CLIPCHILDREN" : "no WS_CLIPCHILDREN");
    HWND parent = Painter(kRed, nullptr, {100, 100, 300, 260}, clips ? WS_CLIPCHILDREN : 0);
    HWND child = Painter(kBlue, parent, {50, 40, 150, 120});
    zelq::automation::Pump();
    ASSERT_EQ(At(parent, 10, 10), kRed);
    ASSERT_EQ(At(child, 10, 10), kBlue);
    int childPaints = Paints()[child];

    SetColor(parent, kGreen);
    InvalidateRect(parent, nullptr, TRUE);
    EXPECT_EQ(GetUpdateRect(child, nullptr, FALSE) != FALSE, !clips);
    zelq::automation::Pump();
    EXPECT_EQ(At(parent, 10, 10), kGreen);
    EXPECT_EQ(At(child, 10, 10), kBlue) << "the child lost its pixels to the parent";
    EXPECT_EQ(Paints()[child], childPaints + (clips ? 0 : 1));

    // A context of the parent draws over the child only where it does not clip.
    HDC dc = GetDC(parent);
    RECT all{0, 0, 200, 160};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(parent, dc);
    EXPECT_EQ(At(parent, 10, 10), RGB(0, 0, 0));
    EXPECT_EQ(At(parent, 199, 159), RGB(0, 0, 0));
    EXPECT_EQ(At(child, 10, 10), clips ? kBlue : RGB(0, 0, 0));
    DestroyWindow(parent);
  }
}

// Two overlapping children; the later one is above. The lower one's drawing
// leaves the upper one alone only when the lower one clips its siblings.
TEST_F(PaintTest, ASiblingBelowDrawsOverTheOneAboveUnlessItClipsSiblings) {
  for (bool clips : {true, false}) {
    SCOPED_TRACE(clips ? "WS_CLIPSIBLINGS" : "no WS_CLIPSIBLINGS");
    HWND parent = Painter(kGrey, nullptr, {100, 100, 300, 260}, WS_CLIPCHILDREN);
    HWND below = Painter(kRed, parent, {10, 10, 110, 110}, clips ? WS_CLIPSIBLINGS : 0);
    HWND above = Painter(kBlue, parent, {60, 60, 160, 140});
    ASSERT_EQ(GetWindow(parent, GW_CHILD), above) << "the later child is on top";
    zelq::automation::Pump();
    ASSERT_EQ(At(parent, 70, 70), kBlue);

    SetColor(below, kGreen);
    InvalidateRect(below, nullptr, FALSE);
    zelq::automation::Pump();
    EXPECT_EQ(At(parent, 20, 20), kGreen);
    EXPECT_EQ(At(parent, 70, 70), clips ? kBlue : kGreen);
    EXPECT_EQ(At(parent, 150, 130), kBlue);
    DestroyWindow(parent);
  }
}

TEST_F(PaintTest, RedrawWindowChoosesWhichChildrenRepaint) {
  struct Case {
    const char* name;
    DWORD parentStyle;
    UINT flags;
    bool childInvalid;
  };
  const Case cases[] = {
      {"clipping parent", WS_CLIPCHILDREN, RDW_INVALIDATE, false},
      {"clipping parent, all children", WS_CLIPCHILDREN, RDW_INVALIDATE | RDW_ALLCHILDREN, true},
      {"parent that does not clip", 0, RDW_INVALIDATE, true},
      {"parent that does not clip, no children", 0, RDW_INVALIDATE | RDW_NOCHILDREN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND parent = Painter(kRed, nullptr, {100, 100, 300, 260}, c.parentStyle);
    HWND child = Painter(kBlue, parent, {50, 40, 150, 120});
    zelq::automation::Pump();
    RedrawWindow(parent, nullptr, nullptr, c.flags);
    EXPECT_TRUE(GetUpdateRect(parent, nullptr, FALSE));
    EXPECT_EQ(GetUpdateRect(child, nullptr, FALSE) != FALSE, c.childInvalid);
    // Painted at once, and validated all the way down.
    SetColor(child, kGreen);
    RedrawWindow(parent, nullptr, nullptr, c.flags | RDW_UPDATENOW);
    // A child left out keeps its pixels only where its parent clips it.
    COLORREF untouched = (c.parentStyle & WS_CLIPCHILDREN) ? kBlue : kRed;
    EXPECT_EQ(At(child, 5, 5), c.childInvalid ? kGreen : untouched);
    RedrawWindow(parent, nullptr, nullptr, RDW_VALIDATE | RDW_ALLCHILDREN);
    EXPECT_FALSE(GetUpdateRect(parent, nullptr, FALSE));
    EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
    DestroyWindow(parent);
  }
}

TEST(RegionObjects, CombineAndAsk) {
  struct Case {
    int mode;
    int kind;
    POINT in, out;
  };
  // a = [0,10) x [0,10), b = [5,15) x [5,15)
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},    {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
      {RGN_DIFF, COMPLEXREGION, {2, 2}, {7, 7}},  {RGN_XOR, COMPLEXREGION, {12, 12}, {7, 7}},
      {RGN_COPY, SIMPLEREGION, {7, 7}, {12, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind);
    EXPECT_TRUE(PtInRegion(d, c.in.x, c.in.y));
    EXPECT_FALSE(PtInRegion(d, c.out.x, c.out.y));
    EXPECT_EQ(GetObjectType(d), static_cast<DWORD>(OBJ_REGION));
    for (HRGN r : {a, b, d}) DeleteObject(r);
  }
  HRGN r = CreateRectRgn(10, 10, 0, 0);  // corners in either order
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 10);
  RECT far{20, 20, 30, 30}, touching{9, 9, 30, 30}, edge{10, 0, 20, 10};
  EXPECT_FALSE(RectInRegion(r, &far));
  EXPECT_TRUE(RectInRegion(r, &touching));
  EXPECT_FALSE(RectInRegion(r, &edge)) << "the right edge is outside";
  EXPECT_EQ(OffsetRgn(r, 5, 5), SIMPLEREGION);
  HRGN same = CreateRectRgn(5, 5, 15, 15);
  EXPECT_TRUE(EqualRgn(r, same));
  // The same area cut differently is equal too.
  HRGN left = CreateRectRgn(5, 5, 10, 15), right = CreateRectRgn(10, 5, 15, 15), pieces = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(pieces, left, right, RGN_OR);
  EXPECT_TRUE(EqualRgn(pieces, same));
  EXPECT_EQ(CombineRgn(pieces, pieces, nullptr, RGN_OR), 0) << "a missing operand";
  for (HRGN x : {r, same, left, right, pieces}) DeleteObject(x);
}

}  // namespace
