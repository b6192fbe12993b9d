/*
 * Checks drawing contexts, bitmaps, selection, clipping, basic shapes and MulDiv by drawing
 * through the API and then reading the target memory directly. Targets are either a Canvas, whose
 * DIB section is exposed through bits, or a shared zelq::Surface reached through CreateSurfaceDC.
 * Stored pixels are 0xAARRGGBB while RGB builds a COLORREF with red in the low byte, so expected
 * values appear in both forms. Rectangles are half-open, and logical coordinates pass through the
 * origins before they meet the clip. Handles have an order to respect: a bitmap has to leave its
 * context before DeleteObject accepts it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "gdi_test_util.h"
#include "windows.h"
#include "zelq/gdi.h"
#include "zelq/region.h"

using gditest::Canvas;

TEST(DibSection, RowOrderFollowsTheSignOfTheHeight) {
  for (bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    Canvas c(5, 3, 0, bottomUp);
    BITMAP bm{};
    ASSERT_EQ(GetObject(c.bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 5);
    // The height comes back positive even for the top-down section, which Canvas requests with
    // biHeight -3.
    EXPECT_EQ(bm.bmHeight, 3);
    // 5 pixels of 4 bytes each make a 20-byte row.
    EXPECT_EQ(bm.bmWidthBytes, 20);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmBits, c.bits);
    // Drawing lands in the memory the caller holds.
    EXPECT_EQ(SetPixel(c.dc, 1, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
    // Logical y 0 is the last row in memory when the section is bottom-up, so pixel (1, 0) sits at
    // index 2 * 5 + 1 = 11 instead of 1.
    int row0 = bottomUp ? 2 : 0;
    EXPECT_EQ(c.bits[row0 * 5 + 1], 0xFF010203u);
    // And the caller's writes are what GDI reads.
    c.bits[row0 * 5 + 4] = 0x00AABBCCu;
    // The value was stored with a zero alpha byte; a COLORREF carries no alpha, so only the three
    // colours have to match.
    EXPECT_EQ(GetPixel(c.dc, 4, 0), RGB(0xAA, 0xBB, 0xCC));
    RECT r{0, 2, 5, 3};
    HBRUSH b = CreateSolidBrush(RGB(9, 9, 9));
    FillRect(c.dc, &r, b);
    // The brush was passed to FillRect and never selected, so it can go at once.
    DeleteObject(b);
    int lastRow = bottomUp ? 0 : 2;
    for (int x = 0; x < 5; ++x) EXPECT_EQ(c.bits[lastRow * 5 + x], 0xFF090909u);
  }
}

TEST(DibSection, OnlyUncompressed32BitSectionsAreMade) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = 4;
  info.bmiHeader.biPlanes = 1;
  // Starts as a non-null value so that the null check below proves the failing call cleared it.
  void* bits = reinterpret_cast<void*>(1);
  info.bmiHeader.biBitCount = 24;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  info.bmiHeader.biBitCount = 32;
  // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32-bit arithmetic; the size has to be computed
  // wider to be refused.
  info.bmiHeader.biWidth = 0x10000;
  info.bmiHeader.biHeight = 0x10000;  // 16 GiB
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  // INT_MIN has no positive counterpart in int, so it cannot simply be negated to get the row
  // count of a top-down section.
  info.bmiHeader.biHeight = INT_MIN;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(Selection, ObjectsComeBackAndBitmapsBelongToOneContext) {
  // Taken before anything is created, so the comparison at the end shows whether every handle made
  // here was released.
  int objects = zelq::GdiObjectCount();
  HDC screen = CreateCompatibleDC(nullptr);
  HDC a = CreateCompatibleDC(screen);
  HDC b = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(a, 8, 8);
  BITMAP bm{};
  GetObject(bmp, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmBits, nullptr);

  // A new memory context already holds a bitmap. It has to be kept, because selecting it again is
  // how bmp gets released from a.
  HGDIOBJ placeholder = SelectObject(a, bmp);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), bmp);
  EXPECT_EQ(SelectObject(b, bmp), nullptr);  // already in a
  EXPECT_FALSE(DeleteObject(bmp));           // still selected
  EXPECT_EQ(SelectObject(a, placeholder), bmp);
  // Succeeds only because the line above took bmp out of a.
  EXPECT_NE(SelectObject(b, bmp), nullptr);
  DeleteDC(b);  // deleting the context frees the bitmap
  EXPECT_TRUE(DeleteObject(bmp));
  // The handle died with the first deletion, so a second one fails.
  EXPECT_FALSE(DeleteObject(bmp));

  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ oldPen = SelectObject(a, pen);
  HGDIOBJ oldBrush = SelectObject(a, brush);
  HGDIOBJ oldFont = SelectObject(a, font);
  // These three are the defaults of a fresh context, returned by the first selection of each kind.
  EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
  EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(oldFont, GetStockObject(SYSTEM_FONT));
  // Each selection returns what it replaces, so putting the stock objects back must hand over our
  // own.
  EXPECT_EQ(SelectObject(a, oldPen), pen);
  EXPECT_EQ(SelectObject(a, oldBrush), brush);
  EXPECT_EQ(SelectObject(a, oldFont), font);
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
  EXPECT_EQ(GetObjectType(a), static_cast<DWORD>(OBJ_MEMDC));
  for (HGDIOBJ o : {pen, brush, font}) EXPECT_TRUE(DeleteObject(o));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stock: ignored
  // The deletion reported success, yet the stock brush still has a type and so still exists.
  EXPECT_NE(GetObjectType(GetStockObject(BLACK_BRUSH)), 0u);
  DeleteDC(a);
  DeleteDC(screen);
  EXPECT_EQ(zelq::GdiObjectCount(), objects);
}

TEST(Selection, AContextDeletedUnderItsUsersAnswersNothing) {
  // A wrapper that restores its font after the buffer it drew in is gone.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ previous = SelectObject(dc, font);
  ASSERT_TRUE(DeleteDC(dc));
  // The dead handle yields null and does not take the font back.
  EXPECT_EQ(SelectObject(dc, previous), nullptr);
  EXPECT_FALSE(TextOutA(dc, 0, 0, "x", 1));
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
  // The font was still selected when its context went; that must not keep it from being deleted.
  EXPECT_TRUE(DeleteObject(font));
}

TEST(Selection, SavedStatesGiveBackOnlyWhatTheyStillHold) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HBITMAP first = CreateCompatibleBitmap(a, 2, 2), second = CreateCompatibleBitmap(a, 2, 2);
  HGDIOBJ placeholder = SelectObject(a, first);
  // The saved state remembers first but does not reserve it, which lets b select it once a holds
  // second.
  SaveDC(a);
  SelectObject(a, second);
  ASSERT_NE(SelectObject(b, first), nullptr);  // free again once a moved on
  EXPECT_FALSE(RestoreDC(a, -1));              // b holds it now
  DeleteDC(a);                                 // must not free b's bitmap
  // Refused because b still has it selected, which also shows that deleting a left it alive.
  EXPECT_FALSE(DeleteObject(first));
  // Deleting a released second, its current bitmap.
  EXPECT_TRUE(DeleteObject(second));
  // The placeholder came from a, which is gone; it still serves to push first out of b so that the
  // next deletion works.
  SelectObject(b, placeholder);
  EXPECT_TRUE(DeleteObject(first));
  DeleteDC(b);
}

// Unlike a bitmap, a selected brush may be deleted: the call succeeds and the context goes on
// painting with it until another is selected.
TEST(Selection, AnObjectDeletedWhileSelectedStaysUsableByItsContext) {
  Canvas c(4, 4, 0);
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  HGDIOBJ old = SelectObject(c.dc, brush);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(PatBlt(c.dc, 0, 0, 4, 4, PATCOPY));
  EXPECT_EQ(c.At(3, 3), 0xFF00FF00u);
  SelectObject(c.dc, old);
}

TEST(SurfaceDC, DrawsAtItsOriginInsideItsClip) {
  auto surface = std::make_shared<zelq::Surface>();
  surface->Resize(40, 30);
  // A child window at (10, 5), 8 x 6, inside the top-level surface.
  HDC dc = zelq::CreateSurfaceDC(surface, POINT{10, 5}, RECT{10, 5, 18, 11});
  ASSERT_NE(dc, nullptr);
  // Logical and far larger than the window; with the origin added it spans -90..110 on the
  // surface, so only the clip limits the fill.
  RECT all{-100, -100, 100, 100};
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FillRect(dc, &all, white);
  int painted = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      bool inside = x >= 10 && x < 18 && y >= 5 && y < 11;
      painted += surface->at(x, y) == 0xFFFFFFFFu;
      EXPECT_EQ(surface->at(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  // 8 columns by 6 rows, counted on its own beside the per-pixel check.
  EXPECT_EQ(painted, 48);
  EXPECT_EQ(SetPixel(dc, 0, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
  EXPECT_EQ(surface->at(10, 5), 0xFFFF0000u);
  // Logical x 8 is surface x 18, the exclusive right edge of the clip, although the surface itself
  // reaches 40.
  EXPECT_EQ(GetPixel(dc, 8, 0), CLR_INVALID);  // outside the child
  HBITMAP bmp = CreateCompatibleBitmap(dc, 2, 2);
  EXPECT_EQ(SelectObject(dc, bmp), nullptr);  // bitmaps go into memory contexts only
  DeleteObject(bmp);
  // The window system shrinks the surface under the context.
  surface->Resize(12, 6);
  // The clip still names 10..18 x 5..11, but only (10, 5) and (11, 5) exist on the 12 x 6 surface,
  // so the fill has to honour the current size as well.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(surface->at(11, 5), 0xFF000000u);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
}

// What the window shows anew when a window context goes: only where it may
// have drawn, also after its clip was narrowed and reset.
TEST(SurfaceDC, DrawnAreaCoversEveryClipItDrewIn) {
  auto surface = std::make_shared<zelq::Surface>();
  surface->Resize(40, 30);
  HDC dc = zelq::CreateSurfaceDC(surface, POINT{10, 5}, RECT{10, 5, 30, 25});
  ASSERT_NE(dc, nullptr);
  // The area is reported in surface coordinates; the vector form lets gtest compare and print all
  // four edges.
  auto area = [dc] {
    RECT r = zelq::SurfaceDCDrawnArea(dc);
    return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
  };
  EXPECT_EQ(area(), (std::vector<LONG>{0, 0, 0, 0})) << "nothing drawn yet";
  RECT all{-100, -100, 100, 100};
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  SaveDC(dc);
  // With the origin (10, 5) added, this is 12,8..14,11 on the surface.
  IntersectClipRect(dc, 2, 3, 4, 6);
  FillRect(dc, &all, white);
  EXPECT_EQ(area(), (std::vector<LONG>{12, 8, 14, 11}));
  // Brings back the wider clip but must not undo the recorded area, since those pixels were
  // already changed.
  RestoreDC(dc, -1);
  // Surface 25,20..27,21, so the union with the first clip is 12,8..27,21.
  IntersectClipRect(dc, 15, 15, 17, 16);
  // One pixel is set, yet the area grows by the whole clip: its right edge becomes 27, not 26.
  SetPixel(dc, 15, 15, RGB(1, 2, 3));
  EXPECT_EQ(area(), (std::vector<LONG>{12, 8, 27, 21})) << "the union of both clips";
  // A null region drops the narrowing and leaves the context's own rectangle.
  SelectClipRgn(dc, nullptr);
  FillRect(dc, &all, white);
  EXPECT_EQ(area(), (std::vector<LONG>{10, 5, 30, 25})) << "the whole context";
  DeleteDC(dc);

  HDC memory = CreateCompatibleDC(nullptr);
  FillRect(memory, &all, white);
  EXPECT_EQ(zelq::SurfaceDCDrawnArea(memory).right, 0) << "a memory context has none";
  DeleteDC(memory);
}

TEST(DcState, OriginsClipAndSaveRestore) {
  Canvas c(20, 20, 0xFF000000u);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  POINT previous{};
  SetViewportOrgEx(c.dc, 5, 5, &previous);
  EXPECT_EQ(previous.x, 0);
  int level = SaveDC(c.dc);
  EXPECT_EQ(level, 1);
  SetWindowOrgEx(c.dc, 2, 0, nullptr);  // device = logical - (2,0) + (5,5)
  // Maps to device (5, 5): 2 - 2 + 5 across and 0 + 5 down.
  RECT r{2, 0, 3, 1};
  FillRect(c.dc, &r, red);
  EXPECT_EQ(c.At(5, 5), 0xFFFF0000u);
  // Device 5..7 x 5..7, the four pixels counted further down.
  EXPECT_EQ(IntersectClipRect(c.dc, 2, 0, 4, 2), SIMPLEREGION);
  RECT box{};
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  // The box is answered in logical units, so it repeats the numbers passed in rather than the
  // device ones.
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 4);
  SetTextColor(c.dc, RGB(1, 1, 1));
  RECT all{-50, -50, 50, 50};
  c.Fill(0xFF000000u);
  FillRect(c.dc, &all, red);
  EXPECT_EQ(c.Count(0xFFFF0000u), 4);
  // Undoes the window origin, the clip and the text colour, all changed after SaveDC. The viewport
  // origin was set before it and stays.
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetTextColor(c.dc), RGB(0, 0, 0));
  c.Fill(0xFF000000u);
  // Starts at device 5 and is cut at 20, hence 15 each way. A leftover window origin would start
  // it at device 3 and paint 17 columns.
  RECT quadrant{0, 0, 50, 50};
  FillRect(c.dc, &quadrant, red);
  EXPECT_EQ(c.Count(0xFFFF0000u), 15 * 15);  // viewport origin kept, clip gone
  EXPECT_FALSE(RestoreDC(c.dc, 1));          // nothing saved any more
  EXPECT_EQ(GetDeviceCaps(c.dc, LOGPIXELSY), 96);
  DeleteObject(red);
}

// Rectangles cut out of the clip: what is drawn lands in what is left.
TEST(DcState, CutOutRectanglesLeaveTheRestOfTheClip) {
  using Step = void (*)(HDC);
  // Each step runs on a fresh 10 x 8 canvas. The captureless lambdas convert to plain function
  // pointers, and the painted rectangles are half-open like the clip itself.
  const struct {
    const char* what;
    Step clip;
    int kind;                   // GetClipBox's answer
    RECT box;                   // and its box, logical
    std::vector<RECT> painted;  // device pixels a fill of everything reaches
  } kCases[] = {
      {"a hole",
       [](HDC dc) { ExcludeClipRect(dc, 2, 2, 4, 5); },
       COMPLEXREGION,
       {0, 0, 10, 8},
       {{0, 0, 10, 2}, {0, 2, 2, 5}, {4, 2, 10, 5}, {0, 5, 10, 8}}},
      {"a hole in a clip, corners swapped",
       [](HDC dc) {
         IntersectClipRect(dc, 1, 1, 6, 7);
         // The swapped corners are put in order first, giving the hole 2,3..4,5.
         ExcludeClipRect(dc, 4, 5, 2, 3);
       },
       COMPLEXREGION,
       {1, 1, 6, 7},
       {{1, 1, 6, 3}, {1, 3, 2, 5}, {4, 3, 6, 5}, {1, 5, 6, 7}}},
      {"a clip after the hole",
       [](HDC dc) {
         ExcludeClipRect(dc, 0, 0, 5, 8);
         // 3..8 loses the columns below 5 to the earlier hole; the remaining 5..8 is one
         // rectangle, so the region counts as simple again.
         IntersectClipRect(dc, 3, 2, 8, 4);
       },
       SIMPLEREGION,
       {5, 2, 8, 4},
       {{5, 2, 8, 4}}},
      {"holes that leave nothing",
       [](HDC dc) {
         // The two cuts remove the upper and the lower half of this 4 x 4 clip.
         IntersectClipRect(dc, 0, 0, 4, 4);
         ExcludeClipRect(dc, 0, 0, 4, 2);
         ExcludeClipRect(dc, 0, 2, 4, 4);
       },
       NULLREGION,
       {0, 0, 0, 0},
       {}},
      {"a hole fixed where the origin was",
       [](HDC dc) {
         SetViewportOrgEx(dc, 3, 0, nullptr);
         ExcludeClipRect(dc, 0, 0, 2, 8);  // device 3..5
         // The hole was converted to device units when it was made, so moving the origin back must
         // not shift it.
         SetViewportOrgEx(dc, 0, 0, nullptr);
       },
       COMPLEXREGION,
       {0, 0, 10, 8},
       {{0, 0, 3, 8}, {5, 0, 10, 8}}},
      {"a hole taken back with the saved state",
       [](HDC dc) {
         SaveDC(dc);
         ExcludeClipRect(dc, 0, 0, 9, 9);
         RestoreDC(dc, -1);
       },
       SIMPLEREGION,
       {0, 0, 10, 8},
       {{0, 0, 10, 8}}},
      {"a hole dropped with the clip",
       [](HDC dc) {
         ExcludeClipRect(dc, 1, 1, 9, 7);
         SelectClipRgn(dc, nullptr);
       },
       SIMPLEREGION,
       {0, 0, 10, 8},
       {{0, 0, 10, 8}}},
  };
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new canvas for each case, so no clip, origin or saved state carries over.
    Canvas canvas(10, 8, 0xFF000000u);
    c.clip(canvas.dc);
    RECT box{};
    EXPECT_EQ(GetClipBox(canvas.dc, &box), c.kind);
    EXPECT_EQ((std::vector<LONG>{box.left, box.top, box.right, box.bottom}),
              (std::vector<LONG>{c.box.left, c.box.top, c.box.right, c.box.bottom}));
    RECT all{-100, -100, 100, 100};
    FillRect(canvas.dc, &all, red);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) {
        bool inside = false;
        for (const RECT& r : c.painted) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        ASSERT_EQ(canvas.At(x, y), inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
        // Reading obeys the clip too: a pixel inside the bitmap but outside the clip gives
        // CLR_INVALID.
        ASSERT_EQ(GetPixel(canvas.dc, x, y) != CLR_INVALID, inside) << x << "," << y;
      }
  }
  DeleteObject(red);
}

// A window's context clipped to its visible region and then cut: only what
// both leave is drawn.
TEST(SurfaceDC, CutOutRectanglesMeetTheWindowsRegion) {
  auto surface = std::make_shared<zelq::Surface>();
  surface->Resize(20, 10);
  HDC dc = zelq::CreateSurfaceDC(surface, POINT{2, 1}, RECT{2, 1, 20, 10});
  // The region is given in surface coordinates, unlike the logical ones ExcludeClipRect takes.
  zelq::Region visible(RECT{2, 1, 20, 10});
  visible.Subtract(RECT{10, 1, 20, 5});  // a window above covers the top right
  ASSERT_TRUE(zelq::SetSurfaceDCRegion(dc, visible));
  EXPECT_EQ(ExcludeClipRect(dc, 0, 5, 4, 9), COMPLEXREGION);  // surface 2..6 x 6..10
  RECT all{-50, -50, 50, 50};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // The window's left and top edges, then the covering window, then the cut. Right and bottom
      // need no term because the window ends where the surface does.
      const bool drawn = x >= 2 && y >= 1 && !(x >= 10 && y < 5) && !(x < 6 && y >= 6);
      ASSERT_EQ(surface->at(x, y), drawn ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  const RECT shown = zelq::SurfaceDCDrawnArea(dc);
  // The box is not reduced by the two holes: drawn pixels still touch all four edges, the right
  // one for instance at y 5 and below.
  EXPECT_EQ((std::vector<LONG>{shown.left, shown.top, shown.right, shown.bottom}), (std::vector<LONG>{2, 1, 20, 10}));
  DeleteDC(dc);
}

TEST(Shapes, RectanglesLinesAndPixelsKeepToTheirEdges) {
  Canvas c(12, 12, 0xFF000000u);
  RECT r{2, 3, 5, 7};
  // A system colour index plus one stands in for a brush handle; the one keeps index 0 from
  // looking like null.
  FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  EXPECT_EQ(c.Count(0xFFFFFFFFu), 3 * 4);  // right and bottom exclusive
  EXPECT_EQ(c.At(4, 6), 0xFFFFFFFFu);
  EXPECT_EQ(c.At(5, 6), 0xFF000000u);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));

  c.Fill(0xFF000000u);
  FrameRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The 3 x 4 rectangle without its 1 x 2 interior leaves a frame of 10 pixels.
  EXPECT_EQ(c.Count(0xFFFFFFFFu), 3 * 4 - 1 * 2);

  c.Fill(0xFF000000u);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(c.dc, pen);
  HGDIOBJ oldBrush = SelectObject(c.dc, GetSysColorBrush(COLOR_HIGHLIGHT));
  // The outline lies inside the half-open box, on columns 0 and 4 and rows 0 and 3, which leaves 3
  // x 2 pixels for the brush.
  Rectangle(c.dc, 0, 0, 5, 4);
  EXPECT_EQ(c.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(c.At(4, 3), 0xFFFF0000u);
  EXPECT_EQ(c.At(5, 0), 0xFF000000u);
  EXPECT_EQ(c.At(2, 2), 0xFF000080u);
  EXPECT_EQ(c.Count(0xFF000080u), 3 * 2);

  c.Fill(0xFF000000u);
  MoveToEx(c.dc, 1, 10, nullptr);
  LineTo(c.dc, 8, 10);
  EXPECT_EQ(c.Count(0xFFFF0000u), 7);  // the end point is left out
  EXPECT_EQ(c.At(7, 10), 0xFFFF0000u);
  EXPECT_EQ(c.At(8, 10), 0xFF000000u);
  c.Fill(0xFF000000u);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 5, 5);
  EXPECT_EQ(c.Count(0xFFFF0000u), 5);
  EXPECT_EQ(c.At(4, 4), 0xFFFF0000u);
  // A line to the end of the coordinate space costs only the visible part.
  MoveToEx(c.dc, INT_MIN, 3, nullptr);
  // The distance is 2^32 - 1, too large for int, so the line has to be cut without computing its
  // length in that type.
  LineTo(c.dc, INT_MAX, 3);
  EXPECT_EQ(c.At(0, 3), 0xFFFF0000u);
  EXPECT_EQ(c.At(11, 3), 0xFFFF0000u);

  c.Fill(0xFF000000u);
  Ellipse(c.dc, 0, 0, 12, 12);
  EXPECT_EQ(c.At(0, 0), 0xFF000000u);  // corners stay
  EXPECT_EQ(c.At(6, 0), 0xFFFF0000u);  // outline touches the top
  EXPECT_EQ(c.At(6, 6), 0xFF000080u);  // inside is the brush
  EXPECT_EQ(c.At(11, 11), 0xFF000000u);

  EXPECT_EQ(SetPixel(c.dc, 12, 0, RGB(1, 1, 1)), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc, -1, 0), CLR_INVALID);
  // The pen must leave the context before it is deleted. The highlight brush belongs to the system
  // and is not deleted.
  SelectObject(c.dc, oldPen);
  SelectObject(c.dc, oldBrush);
  DeleteObject(pen);
}

TEST(Bitmaps, PlainAndSurfaceBitmapsCarryTheirPixels) {
  const uint32_t bits[4] = {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu};
  HBITMAP plain = CreateBitmap(2, 2, 1, 32, bits);
  zelq::Surface copy;
  ASSERT_TRUE(zelq::CopyBitmapToSurface(plain, copy));
  EXPECT_EQ(copy.pixels, std::vector<uint32_t>(bits, bits + 4));
  const uint8_t mono[4] = {0x80, 0, 0x40, 0};  // rows padded to 2 bytes
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, mono);
  ASSERT_TRUE(zelq::CopyBitmapToSurface(mask, copy));
  // The top bit is the leftmost pixel: 0x80 sets x 0 in the first row, 0x40 sets x 1 in the
  // second. Set bits become white, clear ones black.
  EXPECT_EQ(copy.pixels, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu}));
  BITMAP bm{};
  GetObject(mask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidthBytes, 2);

  zelq::Surface picture;
  picture.Resize(3, 1);
  // These values have a zero alpha byte, so the round trip also shows that pixels are copied
  // unchanged.
  picture.pixels = {1, 2, 3};
  HBITMAP fromSurface = zelq::CreateBitmapFromSurface(picture);
  ASSERT_TRUE(zelq::CopyBitmapToSurface(fromSurface, copy));
  EXPECT_EQ(copy.pixels, picture.pixels);

  zelq::SetNewBitmapFill(0xFFABCDEFu);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP fresh = CreateCompatibleBitmap(dc, 2, 1);
  // Reset before the pixels are read: the fill must have been applied when the bitmap was made. It
  // also keeps the setting from reaching later tests.
  zelq::SetNewBitmapFill(0xFF000000u);
  ASSERT_TRUE(zelq::CopyBitmapToSurface(fresh, copy));
  EXPECT_EQ(copy.pixels, (std::vector<uint32_t>{0xFFABCDEFu, 0xFFABCDEFu}));
  // A zero size gives a placeholder that can be selected and deleted.
  HBITMAP empty = CreateCompatibleBitmap(dc, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(SelectObject(dc, empty), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, -1, 5), nullptr);
  // The context goes first because empty is still selected in it, and a selected bitmap refuses
  // deletion.
  DeleteDC(dc);
  for (HGDIOBJ o : {plain, mask, fromSurface, fresh, empty}) EXPECT_TRUE(DeleteObject(o));
}

// 7 * 96 / 72 is 9.33 and gives 9, 8 * 96 / 72 is 10.67 and gives 11. Halves go away from zero, so
// 1.5 becomes 2 and -1.5 becomes -2. A zero divisor or a result beyond int gives -1, which a
// caller cannot tell from a true -1.
TEST(Numbers, MulDivRoundsAndReportsOverflow) {
  EXPECT_EQ(MulDiv(7, 96, 72), 9);
  EXPECT_EQ(MulDiv(8, 96, 72), 11);
  EXPECT_EQ(MulDiv(-7, 96, 72), -9);
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  EXPECT_EQ(MulDiv(INT_MAX, 4, 2), -1);
}
