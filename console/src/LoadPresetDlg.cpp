/*
 * Lets the user pick a device preset and loads it. Run shows the dialog modally; showing the
 * window fills the list and selects its first entry, and a selection change copies the list's
 * index to selected_, which Run hands to the device.
 */
#include "LoadPresetDlg.h"

#include "I_FWCoreIO.h"
#include "PresetDialogResources.h"
#include "PresetList.h"

LoadPresetDlg::LoadPresetDlg(FWCoreDevice& device, CWnd* parent) : CDialog(kDlgLoadPreset, parent), device_(device) {}

bool LoadPresetDlg::Run() {
  // The index lives in selected_ because the list window is gone once DoModal returns. GetCurSel
  // gives -1 for an empty list, so nothing is loaded then.
  if (DoModal() != IDOK || selected_ < 0) return false;
  device_.LoadDevicePreset(static_cast<uint32_t>(selected_));
  return true;
}

void LoadPresetDlg::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, kIdLoadPresetList, presets_); }

void LoadPresetDlg::OnShowWindow(BOOL show, UINT status) {
  // Hiding on the way out must not undo the choice just made.
  if (show) {
    FillPresetList(device_, presets_);
    presets_.SetCurSel(0);
    UpdateData(FALSE);
    UpdateData(TRUE);
    selected_ = presets_.GetCurSel();
  }
  CDialog::OnShowWindow(show, status);
}

void LoadPresetDlg::OnSelChangePreset() {
  UpdateData(TRUE);
  selected_ = presets_.GetCurSel();
}

BOOL LoadPresetDlg::OnCmdMsg(UINT id, UINT code) {
  if (id == kIdLoadPresetList && code == CBN_SELCHANGE) {
    OnSelChangePreset();
    return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}
