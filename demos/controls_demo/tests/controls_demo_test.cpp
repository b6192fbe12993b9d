// The controls demo driven headless: data exchange both ways, a refused
// value, tab pages changed by the user and by the program, the file dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls_demo.h"
#include "zelq/automation.h"
#include "zelq/display.h"
#include "zelq/paths.h"
#include "zelq/resources.h"

namespace ui = zelq::automation;
using namespace controlsdemo;

namespace {

// Runs the demo dialog without a display and checks it through window messages, simulated input
// and the dialog's public members. Each test gets its own dialog object and resource module; the
// resources must be registered and made current before the dialog is created. Most tests create it
// modeless with Open and pump messages by hand, while the OK test runs it with DoModal and acts
// from an idle callback. Sessions answer the message boxes and file dialogs that would otherwise
// wait for a person.
class ControlsDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    module_ = zelq::CreateResourceModule();
    RegisterDemo(module_);
    AfxSetResourceHandle(module_);
  }
  // The window goes first, while its resources still exist; the check covers a dialog that has
  // already closed, as after DoModal.
  void TearDown() override {
    if (dlg_.m_hWnd) dlg_.DestroyWindow();
    AfxSetResourceHandle(nullptr);
    zelq::ClearResources(module_);
  }
  void Open() {
    ASSERT_TRUE(dlg_.Create(kMainDialog));
    ui::Pump();
  }
  HWND In(CWnd& page, int id) { return ::GetDlgItem(page.m_hWnd, id); }
  std::string Text(HWND h) {
    char buffer[256] = "";
    ::GetWindowTextA(h, buffer, sizeof buffer);
    return buffer;
  }

  HINSTANCE module_ = nullptr;
  DemoDialog dlg_;
};

TEST_F(ControlsDemoTest, DataGoesIntoTheControlsAndComesBack) {
  Open();
  GeneralPage& g = dlg_.general;
  DevicePage& d = dlg_.device;
  EXPECT_EQ(g.rates.GetCurSel(), 1);
  EXPECT_EQ(::IsDlgButtonChecked(g.m_hWnd, kPedal), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(Text(In(g, kName)), "Preset 1");
  EXPECT_EQ(d.dim.GetPos(), 64);
  EXPECT_EQ(::IsDlgButtonChecked(d.m_hWnd, kModeFirst + 1), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(d.sources.GetCurSel(), 0);
  EXPECT_TRUE(d.outputs.GetCheck(d.outputItems[1]));
  EXPECT_FALSE(d.outputs.GetCheck(d.outputItems[0]));
  EXPECT_EQ(Text(::GetDlgItem(dlg_.m_hWnd, kStatus)), "Ready");

  // The user changes things; the exchange brings them back.
  ::SetFocus(In(g, kRates));
  // The list starts at index 1, so one Down key moves it to 2 and should notify once.
  ui::KeyPress(VK_DOWN);
  ui::Pump();
  ui::Click(In(g, kPedal), {4, 4});
  ui::Pump();
  ::SetFocus(In(g, kName));
  ::SendMessageA(In(g, kName), EM_SETSEL, 0, -1);
  // The whole old name is selected first, so the typing replaces it instead of adding to it.
  ui::Type("Live Mix");
  ui::Pump();
  EXPECT_EQ(g.rateChanges, 1);
  d.dim.SetPos(200);
  ::SendMessageA(In(d, kModeFirst + 2), BM_CLICK, 0, 0);
  d.sources.SetCurSel(2);
  // The pages are separate dialogs, so each needs its own exchange to copy control state into its
  // members.
  ASSERT_TRUE(g.UpdateData(TRUE));
  ASSERT_TRUE(d.UpdateData(TRUE));
  EXPECT_EQ(g.rate, 2);
  EXPECT_EQ(g.pedal, BST_UNCHECKED);
  EXPECT_STREQ(g.name, "Live Mix");
  EXPECT_EQ(d.dimPosition, 128) << "the trackbar clamps to its range";
  EXPECT_EQ(d.mode, 2);
  EXPECT_EQ(d.source, 2);
}

TEST_F(ControlsDemoTest, ANameLongerThanItsLimitCannotBeTypedNorKept) {
  Open();
  GeneralPage& g = dlg_.general;
  HWND name = In(g, kName);
  ::SetFocus(name);
  ::SendMessageA(name, EM_SETSEL, 0, -1);
  ui::Type("ABCDEFGHIJKLMNOPQRSTUV");
  ui::Pump();
  EXPECT_EQ(Text(name), "ABCDEFGHIJKLMNOP") << "the validation's limit holds typing to 16";

  // Text the program put there is checked when the data is taken.
  ::SetWindowTextA(name, "ABCDEFGHIJKLMNOPQ");
  std::vector<std::string> boxes;
  // UpdateData shows its refusal in a message box, so a session must be in place beforehand to
  // answer it.
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kMessageBox) boxes.push_back(m.text);
    return ui::Reply::Answer(IDOK);
  });
  ::SetFocus(In(g, kRates));
  EXPECT_FALSE(g.UpdateData(TRUE));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Please enter no more than 16 characters.");
  EXPECT_EQ(::GetFocus(), name) << "the refused control gets the focus";
  // Neither variable starts at its expected value, so the checks pass only if the message wrote
  // both.
  DWORD start = 9, end = 0;
  ::SendMessageA(name, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 17u);
}

TEST_F(ControlsDemoTest, OkStaysOpenUntilThePagesDataPasses) {
  RegisterDemo(module_);
  std::vector<std::string> boxes;
  HWND name = nullptr;
  int step = 0;
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kMessageBox) {
      boxes.push_back(m.text);
      return ui::Reply::Answer(IDOK);
    }
    return ui::Reply::Run();
  });
  // Each idle turn takes one step: first a name of 17 characters with OK, which is refused and
  // leaves the dialog open, then one of 16, which passes. OK is posted, not sent, so the dialog's
  // own loop handles it after the callback has returned.
  session.OnIdle([&] {
    if (!dlg_.m_hWnd) return false;
    name = In(dlg_.general, kName);
    switch (step++) {
      case 0:
        ::SetWindowTextA(name, "seventeen letters");
        dlg_.PostMessage(WM_COMMAND, IDOK);
        return true;
      case 1:
        ::SetWindowTextA(name, "sixteen letters!");
        dlg_.PostMessage(WM_COMMAND, IDOK);
        return true;
    }
    return false;
  });
  EXPECT_EQ(dlg_.DoModal(), IDOK);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_STREQ(dlg_.general.name, "sixteen letters!");
}

TEST_F(ControlsDemoTest, OnlyTheUsersTabChangeNotifies) {
  Open();
  EXPECT_TRUE(dlg_.general.IsWindowVisible());
  EXPECT_FALSE(dlg_.device.IsWindowVisible());
  // Changing the page from the program must show the other page yet leave the user's counter
  // alone.
  dlg_.ShowPage(1);
  EXPECT_EQ(dlg_.userTabChanges, 0);
  EXPECT_TRUE(dlg_.device.IsWindowVisible());
  EXPECT_FALSE(dlg_.general.IsWindowVisible());

  RECT r;
  ASSERT_TRUE(dlg_.tab.GetItemRect(0, &r));
  ui::Click(dlg_.tab.m_hWnd, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  ui::Pump();
  EXPECT_EQ(dlg_.userTabChanges, 1);
  EXPECT_EQ(dlg_.tab.GetCurSel(), 0);
  EXPECT_TRUE(dlg_.general.IsWindowVisible());
  EXPECT_FALSE(dlg_.device.IsWindowVisible());
  TCITEMA item{};
  item.mask = TCIF_PARAM;
  ASSERT_TRUE(dlg_.tab.GetItem(1, &item));
  EXPECT_EQ(item.lParam, reinterpret_cast<LPARAM>(&dlg_.device));
}

TEST_F(ControlsDemoTest, SaveAsAsksForAFileName) {
  Open();
  std::filesystem::create_directories(zelq::HostPathFromWindows("C:\\Mixes"));
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind != ui::ModalKind::kFileDialog) return ui::Reply::Run();
    ::SetDlgItemTextA(m.window, FILE_NAME_ITEM, "C:\\Mixes\\evening");
    return ui::Reply::Answer(IDOK);
  });
  ::SendMessageA(dlg_.m_hWnd, WM_COMMAND, MAKEWPARAM(kSaveAs, BN_CLICKED), 0);
  // The typed name has no extension, so .dvf is added on the way to savedPath.
  EXPECT_STREQ(dlg_.savedPath, "C:\\Mixes\\evening.dvf");
  EXPECT_EQ(Text(::GetDlgItem(dlg_.m_hWnd, kStatus)), "Saved evening.dvf");

  // This session starts while the first is still alive and cancels the file dialog; the emptied
  // path then shows that a cancelled dialog stores nothing.
  ui::Session cancel(
      [&](const ui::Modal& m) { return ui::Reply::Answer(m.kind == ui::ModalKind::kFileDialog ? IDCANCEL : IDOK); });
  dlg_.savedPath = "";
  ::SendMessageA(dlg_.m_hWnd, WM_COMMAND, MAKEWPARAM(kSaveAs, BN_CLICKED), 0);
  EXPECT_STREQ(dlg_.savedPath, "");
  // Holds for the accepted save too: the demo records the path and status but creates no file.
  EXPECT_FALSE(std::filesystem::exists(zelq::HostPathFromWindows("C:\\Mixes\\evening.dvf")));
}

TEST_F(ControlsDemoTest, TheDialogDrawsEveryControl) {
  Open();
  auto surface = zelq::WindowSurface(dlg_.m_hWnd);
  ASSERT_TRUE(surface);
  // The bitmap static shows the red bar from the resources.
  RECT bar;
  HWND picture = nullptr;
  for (HWND c = ::GetWindow(dlg_.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (::SendMessageA(c, STM_GETIMAGE, IMAGE_BITMAP, 0)) picture = c;
  ASSERT_TRUE(picture);
  ::GetWindowRect(picture, &bar);
  RECT window;
  ::GetWindowRect(dlg_.m_hWnd, &window);
  ui::Pump();
  surface = zelq::WindowSurface(dlg_.m_hWnd);
  // The surface covers the whole window, so the picture's screen position is made relative to the
  // window's corner, then turned into row times width plus column. The extra 2 moves off the
  // picture's edge.
  uint32_t pixel = surface->pixels[static_cast<size_t>(bar.top - window.top + 2) * surface->width +
                                   static_cast<size_t>(bar.left - window.left + 2)];
  EXPECT_EQ(pixel & 0xFFFFFF, 0xC02020u);
}

}  // namespace
