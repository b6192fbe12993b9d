// "Save Current Settings To Device Preset": choose one of the interface's
// presets and a name, then the interface stores its mixer there.
#pragma once
#include <cstdint>

#include "mfc/afxwin.h"
#include "mfc/ddx.h"

class FWCoreDevice;

class SavePresetDlg : public CDialog {
 public:
  // The interface is not owned. Without a parent the main window owns it.
  explicit SavePresetDlg(FWCoreDevice& device, CWnd* parent = nullptr);

  // Runs the dialog modally; after OK with a preset chosen, stores the
  // mixer into it under the name. True when it stored. Driver failures pass
  // as CnslException.
  bool Run();

  // -1 when the list is empty.
  int32_t SelectedIndex() const { return selected_; }
  const char* Name() const { return name_; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCmdMsg(UINT id, UINT code) override;
  // Lists the presets afresh, selects the first and puts its name in the box.
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  // The chosen preset's name replaces what was typed.
  void OnSelChangePreset();
  void TakeSelectedName();

  CEdit nameEdit_;
  CString name_;
  CComboBox presets_;
  FWCoreDevice& device_;
  int32_t selected_ = 0;
};
