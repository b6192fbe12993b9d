// The window demo run headless and driven as a user would: the fader, the
// popup menu, the accelerator's message box, the menu bar's dialog with its
// own button class, keys; then its picture.
#include <gtest/gtest.h>

#include <functional>

#include "demo_console.h"
#include "zelq/automation.h"
#include "zelq/clock.h"
#include "zelq/display.h"
#include "zelq/gdi.h"
#include "zelq/resources.h"
#include "zelq_test.h"

namespace ui = zelq::automation;

namespace {

// Plays a user's session against the running dialog: a table pairs a condition with an action, and
// each idle turn performs the next action once its condition holds. The session handler answers
// the popups and boxes these actions open. Time moves only in the idle callback, so the meter
// timer needs no real waiting. The last action checks the drawn picture and closes the dialog,
// which ends DoModal.
POINT Center(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(WindowDemo, RunsHeadlessDrivenByAScriptAndShowsWhatItDrew) {
  ASSERT_TRUE(zelq::UseHeadlessDisplay());
  HINSTANCE module = zelq::CreateResourceModule();
  demo::RegisterDemo(module);
  AfxSetResourceHandle(module);
  zelq::SetTickCountOverride(50000);

  demo::ConsoleDlg dlg;
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kPopupMenu && m.owner == dlg.m_hWnd && m.items.size() == 4) {
      EXPECT_EQ(m.items[1].flags & MF_CHECKED, static_cast<UINT>(MF_CHECKED));  // "Default" is the value
      // Popup ids are the choice's index plus one, so 3 is the third entry, with value 50.
      return ui::Reply::Answer(3);                                              // "Half"
    }
    if (m.kind == ui::ModalKind::kPopupMenu) return ui::Reply::Answer(demo::kAbout);  // the File menu
    if (m.kind == ui::ModalKind::kMessageBox) {
      EXPECT_EQ(m.text, "The fader is at 50.");
      return ui::Reply::Answer(IDOK);
    }
    if (m.kind == ui::ModalKind::kDialog && m.templateId == demo::kAboutDialog) {
      EXPECT_EQ(m.caption, "About the demo");
      EXPECT_EQ(m.items.size(), 1u);
      // The click is placed first and Run then lets the dialog receive it, so the button's own
      // window procedure ends the dialog.
      ui::Click(nullptr, Center(m.items[0].rect));  // the demo's own button class
    }
    return ui::Reply::Run();
  });

  // Each step waits for the window to show the last one's outcome.
  std::vector<std::pair<std::function<bool()>, std::function<void()>>> script = {
      {[&] { return dlg.last() == "ready"; },
       [&] {
         CRect cap = dlg.CapRect();
         POINT grab = Center(cap);
         ui::MouseMove(dlg.m_hWnd, grab);
         ui::MouseDown(dlg.m_hWnd, grab);
         // Moving 100 pixels down from value 75 gives 21; the sideways 300 must not end the drag,
         // because the mouse is captured.
         ui::MouseMove(dlg.m_hWnd, {grab.x + 300, grab.y + 100});  // dragged off to the side
         ui::MouseUp(dlg.m_hWnd, {grab.x + 300, grab.y + 100});
       }},
      {[&] { return dlg.last() == "fader" && dlg.value() < 30; },
       [&] {
         // Two clicks on the same point with the clock unchanged count as a double-click, which
         // resets the value.
         POINT p = Center(dlg.CapRect());
         ui::Click(dlg.m_hWnd, p);
         ui::Click(dlg.m_hWnd, p);
       }},
      {[&] { return dlg.value() == demo::kDefaultValue; },
       [&] {
         ui::Click(dlg.m_hWnd, {300, 200}, VK_RBUTTON);
       }},
      {[&] { return dlg.value() == 50; }, [&] { ui::KeyPress('M', ui::kControl); }},
      {[&] { return dlg.last() == "box: OK"; },
       [&] {
         RECT wr;
         dlg.GetWindowRect(&wr);
         // Aims at the first menu, just below the caption.
         ui::Click(nullptr,
                   {wr.left + 20, wr.top + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) + 8});
       }},
      {[&] { return dlg.last() == "about: OK"; }, [&] { ui::KeyPress(VK_SPACE); }},
      {[&] { return dlg.muted(); },
       [&] {
         std::string png = (zelq::testing::Root() / "demo.png").string();
         ASSERT_TRUE(zelq::WriteWindowPng(dlg.m_hWnd, png));
         zelq::Surface picture;
         ASSERT_TRUE(zelq::ReadPng(png, picture));
         POINT origin{0, 0};
         dlg.ClientToScreen(&origin);
         RECT wr;
         dlg.GetWindowRect(&wr);
         // The picture includes the frame and caption, so client points are shifted by the client
         // area's offset in the window.
         auto at = [&](POINT client) {
           return picture.at(client.x + origin.x - wr.left, client.y + origin.y - wr.top) & 0xFFFFFF;
         };
         EXPECT_EQ(at(Center(dlg.CapRect())), 0xE0E4E8u);  // the cap where the value puts it
         int yellow = 0;
         CRect lcd = demo::ConsoleDlg::Display();
         for (int y = lcd.top; y < lcd.bottom; ++y)
           for (int x = lcd.left; x < lcd.right; ++x) {
             uint32_t p = at({x, y});
             // Wide limits around the text colour 0xF0D020; the dark panel behind it, 0x102010,
             // fails them.
             if ((p >> 16) > 0xA0 && ((p >> 8) & 0xFF) > 0x90 && (p & 0xFF) < 0x60) ++yellow;
           }
         EXPECT_GT(yellow, 100);  // the display's three lines of text
         dlg.PostMessage(WM_CLOSE);
       }},
  };
  size_t step = 0;
  session.OnIdle([&] {
    zelq::AdvanceTickCount(33);
    // The step advances before its action runs, so an idle turn during the action would see the
    // next step.
    if (step < script.size() && script[step].first()) script[step++].second();
    return true;
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(step, script.size());
  AfxSetResourceHandle(nullptr);
}

}  // namespace
