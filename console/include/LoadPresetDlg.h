// "Load Device Preset": choose one of the interface's presets for it to
// recall; the model's next state read shows the recalled mixer.
#pragma once
#include <cstdint>

#include "mfc/afxwin.h"
#include "mfc/ddx.h"

class FWCoreDevice;

class LoadPresetDlg : public CDialog {
 public:
  // The interface is not owned. Without a parent the main window owns it.
  explicit LoadPresetDlg(FWCoreDevice& device, CWnd* parent = nullptr);

  // Runs the dialog modally; after OK with a preset chosen, the interface
  // recalls it. True when it did. Driver failures pass as CnslException.
  bool Run();

  // -1 when the list is empty.
  int32_t SelectedIndex() const { return selected_; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCmdMsg(UINT id, UINT code) override;
  // Lists the presets afresh and selects the first.
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  void OnSelChangePreset();

  CComboBox presets_;
  FWCoreDevice& device_;
  int32_t selected_ = 0;
};
