// Dialog units as the dialog's font measures them.
#include <gtest/gtest.h>

#include "windows.h"
#include "zelq/display.h"
#include "zelq/resources.h"

namespace {

// The average width of the Latin letters and the height of a font.
SIZE LetterUnits(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE s{};
  GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  return {(s.cx / 26 + 1) / 2, tm.tmHeight};
}

// Dialog units follow the dialog's own font, whatever its face measures: a
// template's sizes scale with the letters they were laid out for.
TEST(DialogUnits, ComeFromTheDialogFontsLettersAndHeight) {
  ASSERT_TRUE(zelq::UseHeadlessDisplay());
  for (int points : {8, 10}) {
    SCOPED_TRACE(points);
    zelq::DialogTemplate t("units", WS_POPUP | WS_CAPTION, 0, 0, 100, 40);
    t.pointSize = points;
    HWND d = CreateDialogIndirectParamW(nullptr, &t, nullptr, nullptr, 0);
    ASSERT_NE(d, nullptr);
    SIZE units = LetterUnits(reinterpret_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0)));
    RECT r{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(d, &r));
    EXPECT_EQ(r.right, units.cx);
    EXPECT_EQ(r.bottom, units.cy);
    RECT client;
    GetClientRect(d, &client);
    EXPECT_EQ(client.right, MulDiv(100, units.cx, 4));
    EXPECT_EQ(client.bottom, MulDiv(40, units.cy, 8));
    DestroyWindow(d);
  }
  SIZE system = LetterUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(system.cx, system.cy));
}

}  // namespace
