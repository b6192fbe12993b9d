/*
 * Four threads draw text, blend and fill on canvases of their own while sharing one created font,
 * a stock font and a system brush. After the joins, threads that used the same font must have
 * measured the same width.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gdi_test_util.h"
#include "windows.h"

// Programs draw on their UI thread, but several threads of one process (tests,
// a service's hidden window) may draw at once with shared fonts.
TEST(GdiThreads, ThreadsDrawWithSharedFontsAndStockObjects) {
  HFONT shared = CreateFontA(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes its own element without a lock.
  std::vector<int> widths(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, shared, &widths] {
      gditest::Canvas canvas(64, 16);
      gditest::Canvas sprite(8, 8, 0x80404040u);
      HGDIOBJ old = SelectObject(canvas.dc, t % 2 ? shared : GetStockObject(DEFAULT_GUI_FONT));
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      for (int i = 0; i < 50; ++i) {
        char text[16];
        snprintf(text, sizeof text, "%c%d", 'A' + (i + t) % 26, i);
        TextOutA(canvas.dc, 0, 0, text, static_cast<int>(strlen(text)));
        AlphaBlend(canvas.dc, i % 60, 4, 8, 8, sprite.dc, 0, 0, 8, 8, blend);
        RECT r{0, 0, 64, 16};
        FillRect(canvas.dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      }
      SIZE s{};
      GetTextExtentPoint32A(canvas.dc, "Shared", 6, &s);
      widths[t] = s.cx;
      // Puts the previous font back, so that shared is no longer selected here when it is deleted
      // after the joins.
      SelectObject(canvas.dc, old);
    });
  for (auto& th : threads) th.join();
  EXPECT_GT(widths[1], 0);
  EXPECT_EQ(widths[1], widths[3]);
  EXPECT_EQ(widths[0], widths[2]);
  DeleteObject(shared);
}
