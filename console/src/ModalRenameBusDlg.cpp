/*
 * Edits a bus name of at most kBusNameChars characters; SetName must come before the dialog is
 * shown.
 */
#include "ModalRenameBusDlg.h"

#include <string>

#include "PresetDialogResources.h"

ModalRenameBusDlg::ModalRenameBusDlg(CWnd* parent) : CDialog(kDlgRenameBus, parent) {}

void ModalRenameBusDlg::SetName(const char* name) {
  // A null name counts as empty, and a longer one is cut to the limit that the edit field's
  // validation enforces.
  name_ = std::string(name ? name : "").substr(0, kBusNameChars).c_str();
}

void ModalRenameBusDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kIdBusName, nameEdit_);
  DDX_Text(dx, kIdBusName, name_);
  DDV_MaxChars(dx, name_, kBusNameChars);
}

void ModalRenameBusDlg::OnShowWindow(BOOL show, UINT status) {
  if (show) {
    nameEdit_.SetSel(0, -1);
    nameEdit_.SetFocus();
  }
  CDialog::OnShowWindow(show, status);
}
