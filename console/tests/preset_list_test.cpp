// The preset list against a driver that answers for every index.
#include "LoadPresetDlg.h"
#include "console_engine_fixture.h"

namespace {

using ctest::Log;
namespace ui = zelq::automation;

using PresetListTest = ctest::EngineTest;

// With every index answered, the driver never signals an end, so the list has to stop by its own
// limit of 256 entries.
TEST_F(PresetListTest, ADriverAnsweringForEveryPresetStillEndsTheList) {
  SetFault(ApiOpcode::GetDevicePresetName, Answering(1));
  LoadPresetDlg dialog(*model);
  size_t items = 0;
  ui::Session session;
  session.OnIdle([&] {
    // The loop may go idle before the window exists; counting waits until it does.
    if (!dialog.m_hWnd) return true;
    items = ctest::ComboItems(::GetDlgItem(dialog.m_hWnd, kIdLoadPresetList)).size();
    dialog.PostMessage(WM_COMMAND, IDCANCEL);
    return false;
  });
  EXPECT_FALSE(dialog.Run());
  EXPECT_EQ(items, 256u);
}

}  // namespace
