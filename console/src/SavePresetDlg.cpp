/*
 * Lets the user pick a device preset and a name, then has the device save under them. Showing the
 * dialog fills the list, selects the first entry and copies its stored name into the edit box; a
 * new selection copies the name again. The device is written to in Run, after the dialog has
 * closed with OK.
 */
#include "SavePresetDlg.h"

#include "I_FWCoreIO.h"
#include "PresetDialogResources.h"
#include "PresetList.h"

SavePresetDlg::SavePresetDlg(FWCoreDevice& device, CWnd* parent) : CDialog(kDlgSavePreset, parent), device_(device) {}

bool SavePresetDlg::Run() {
  // With an empty list GetCurSel returns CB_ERR, which is -1, so selected_ is negative and OK
  // saves nothing.
  if (DoModal() != IDOK || selected_ < 0) return false;
  device_.SaveDevicePreset(static_cast<uint32_t>(selected_), name_);
  return true;
}

void SavePresetDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kIdPresetName, nameEdit_);
  DDX_Control(dx, kIdSavePresetList, presets_);
  DDX_Text(dx, kIdPresetName, name_);
  // The length check must directly follow the transfer of the same field, so that a failure puts
  // the focus back in the name box.
  DDV_MaxChars(dx, name_, kPresetNameChars);
}

void SavePresetDlg::OnShowWindow(BOOL show, UINT status) {
  // Hiding on the way out must not undo the choice just made.
  if (show) {
    FillPresetList(device_, presets_);
    presets_.SetCurSel(0);
    UpdateData(FALSE);
    UpdateData(TRUE);
    selected_ = presets_.GetCurSel();
    TakeSelectedName();
  }
  CDialog::OnShowWindow(show, status);
}

void SavePresetDlg::OnSelChangePreset() {
  UpdateData(TRUE);
  selected_ = presets_.GetCurSel();
  TakeSelectedName();
}

// Stored names may be longer than the box takes; cut, so OK still passes.
void SavePresetDlg::TakeSelectedName() {
  if (selected_ < 0) return;
  name_ = PresetName(device_, selected_, kPresetNameChars).c_str();
  UpdateData(FALSE);
}

BOOL SavePresetDlg::OnCmdMsg(UINT id, UINT code) {
  if (id == kIdSavePresetList && code == CBN_SELCHANGE) {
    OnSelChangePreset();
    return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}
