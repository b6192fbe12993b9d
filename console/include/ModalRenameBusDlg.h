// "Edit Bus Name": edits the current bus's name, at most 22 characters.
#pragma once
#include "mfc/afxwin.h"
#include "mfc/ddx.h"

class ModalRenameBusDlg : public CDialog {
 public:
  // Without a parent the main window owns it.
  explicit ModalRenameBusDlg(CWnd* parent = nullptr);

  // The text the edit box starts with, cut to the 22 characters it takes,
  // so that a longer stored name does not block OK.
  void SetName(const char* name);
  // After OK: the edited text.
  const char* Name() const { return name_; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  // Selects the whole name and gives the edit box the focus.
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  CEdit nameEdit_;
  CString name_;
};
