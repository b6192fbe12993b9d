/*
 * Checks the MFC-style wrappers for rectangles, fonts and drawing objects by comparing their
 * results with fixed numbers. Font and drawing checks run on memory contexts, so results are read
 * back as text extents and pixels, not from a screen. The ownership test brackets its work with a
 * count of live GDI objects, and each selected object is swapped out again before its wrapper goes
 * out of scope.
 */
#include <gtest/gtest.h>

#include "mfc/gdi.h"
#include "zelq/gdi.h"

TEST(CRectAndFriends, EdgesAreExclusiveAndCornersAliasTheFields) {
  CRect r(10, 20, 30, 25);
  EXPECT_EQ(r.Width(), 20);
  EXPECT_EQ(r.Height(), 5);
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  EXPECT_FALSE(r.PtInRect(CPoint(30, 24)));
  EXPECT_FALSE(r.PtInRect(CPoint(29, 25)));
  // Assigning through the returned corner writes left and top only; right and bottom stay at 30
  // and 25, so the rectangle grows instead of moving.
  r.TopLeft() = CPoint(0, 0);
  EXPECT_EQ(r, CRect(0, 0, 30, 25));
  CRect flipped(5, 5, 1, 2);
  flipped.NormalizeRect();
  EXPECT_EQ(flipped, CRect(1, 2, 5, 5));
  CRect both;
  EXPECT_TRUE(both.IntersectRect(CRect(0, 0, 10, 10), CRect(5, -5, 20, 7)));
  EXPECT_EQ(both, CRect(5, 0, 10, 7));
  // Rectangles that only touch at x = 10 share no pixel: the call answers false and zeroes the
  // target, dropping the earlier result.
  EXPECT_FALSE(both.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
  EXPECT_TRUE(both.IsRectNull());
  // An empty operand is ignored; counting its corner would give (0, 0, 2, 2).
  EXPECT_TRUE(both.UnionRect(CRect(0, 0, 0, 0), CRect(1, 1, 2, 2)));
  EXPECT_EQ(both, CRect(1, 1, 2, 2));
  // A mouse message's packed point with negative coordinates.
  CPoint p(static_cast<DWORD>(MAKELONG(-3, -40)));
  // Each 16-bit half must be sign-extended, or -3 would come back as 65533.
  EXPECT_EQ(p, CPoint(-3, -40));
}

TEST(CFontTest, PointFontsAreTenthsOfAPointAt96Dpi) {
  struct Case {
    int tenths;
    LONG height;
  } cases[] = {{70, -9}, {80, -11}, {90, -12}, {100, -13}, {120, -16}};
  // Height is tenths * 96 / 720, rounded to nearest and negated: 70 gives 9.33, so -9, and 80
  // gives 10.67, so -11.
  for (const Case& c : cases) {
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(c.tenths, "Tahoma"));
    LOGFONTA lf{};
    ASSERT_EQ(font.GetLogFont(&lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, c.height) << c.tenths;
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
  }
  // For a context's device as well, and measured like the plain font.
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CFont point, plain;
  point.CreatePointFont(70, "Tahoma", &dc);
  plain.CreateFont(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  CFont* old = dc.SelectObject(&point);
  CSize a = dc.GetTextExtent("-inf", 4);
  dc.SelectObject(&plain);
  CSize b = dc.GetTextExtent(CString("-inf"));
  EXPECT_EQ(a, b);
  EXPECT_GT(a.cx, 0);
  // The fonts are destroyed before dc, so neither may still be selected at the end of the scope.
  dc.SelectObject(old);
}

TEST(Wrappers, OwnersDeleteTheirObjectsAndTemporariesNever) {
  int before = zelq::GdiObjectCount();
  {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 8, 8));
    CBitmap* placeholder = dc.SelectObject(&bitmap);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder, &bitmap);
    HGDIOBJ placeholderHandle = placeholder->m_hObject;  // the temporary dies at DeleteTempMap
    // The owner comes back for its handle, a temporary for others, the same
    // temporary each time.
    EXPECT_EQ(CBitmap::FromHandle(bitmap.m_hObject), &bitmap);
    EXPECT_EQ(dc.GetCurrentBitmap(), &bitmap);
    CFont* systemFont = dc.GetCurrentFont();
    EXPECT_EQ(dc.GetCurrentFont(), systemFont);
    EXPECT_EQ(CDC::FromHandle(dc.m_hDC), &dc);
    CDC* temp = CDC::FromHandle(dc.GetSafeHdc());
    EXPECT_EQ(temp, &dc);

    CBrush brush;
    brush.CreateSolidBrush(RGB(0, 0, 255));
    CRect all(0, 0, 8, 8);
    dc.FillRect(&all, &brush);
    // The right and bottom edges are exclusive, so (7, 7) is the last pixel filled.
    EXPECT_EQ(dc.GetPixel(7, 7), RGB(0, 0, 255));
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* oldPen = dc.SelectObject(&pen);
    dc.MoveTo(0, 0);
    dc.LineTo(8, 0);
    // LineTo leaves out its end point; a line to x = 8 ends on pixel 7.
    EXPECT_EQ(dc.GetPixel(7, 0), RGB(255, 0, 0));
    // Must come before DeleteTempMap, since oldPen may be a temporary wrapper.
    dc.SelectObject(oldPen);

    // Another context sees the bitmap only through a temporary, which does
    // not delete it when the map is cleared.
    CDC other;
    other.CreateCompatibleDC(&dc);
    CGdiObject::DeleteTempMap();
    CDC::DeleteTempMap();
    EXPECT_EQ(dc.GetPixel(7, 7), RGB(0, 0, 255));
    // Selecting by raw handle releases bitmap from dc before its destructor runs.
    dc.SelectObject(placeholderHandle);

    // Detach hands the handle over.
    CBrush loose;
    loose.CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ kept = loose.Detach();
    EXPECT_EQ(loose.m_hObject, nullptr);
    EXPECT_NE(::GetObjectType(kept), 0u);
    // After Detach no wrapper deletes the brush, so the test must, or the final count would be one
    // too high.
    EXPECT_TRUE(::DeleteObject(kept));
    EXPECT_FALSE(loose.Attach(nullptr));
  }
  CGdiObject::DeleteTempMap();
  CDC::DeleteTempMap();
  EXPECT_EQ(zelq::GdiObjectCount(), before);
}
