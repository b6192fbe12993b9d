// The modeless "Configure Talkback/Listenback" dialog: for talkback and for
// listenback the mic input, the monitor dim and the outputs fed. Edits stay
// in the dialog until Apply or OK; Cancel drops them and reloads the
// interface's values.
#pragma once
#include <cstdint>
#include <vector>

#include "mfc/afxwin.h"
#include "mfc/ddx.h"

class FWMediator;

class ConfigureTBLBDlg : public CDialog {
 public:
  // Creates the dialog with no owner, loads the current interface's values,
  // shows it and brings it to the foreground. The model is not owned and
  // must outlive the dialog.
  explicit ConfigureTBLBDlg(FWMediator& model);

  // Shows the dialog again with the values it loaded last.
  void ShowAgain();
  // The console now works on the interface with this id: the dialog reloads
  // itself when it shows another one.
  void DeviceChanged(uint64_t deviceId);
  // The interface whose values were loaded last.
  uint64_t DeviceId() const { return deviceId_; }

  // Sends the dim levels that moved, both mic inputs, and each output whose
  // box differs from the driver's, showing the driver's answer in the box.
  // Driver failures pass as CnslException; what was sent before stays.
  void Apply();

  // Loads the interface's values into the controls; a failure is shown in
  // the warning boxes and leaves the dialog open.
  BOOL OnInitDialog() override;
  // Applies, then hides; a failure keeps the dialog open.
  void OnOK() override;
  // Hides and reloads, so the next showing has the interface's values.
  void OnCancel() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCmdMsg(UINT id, UINT code) override;

 private:
  // Talkback or listenback: its controls, the dim last read or sent, and
  // the tree item of each destination in destination order.
  struct Path {
    bool listen = false;
    CComboBox mic;
    CSliderCtrl dim;
    CTreeCtrl outputs;
    int32_t dimLevel = 0;
    std::vector<HTREEITEM> items;
  };

  void Load();
  void LoadPath(Path& path, int32_t inputCount, int32_t destinations);
  void ApplyDim(Path& path);
  void ApplyMic(Path& path);
  void ApplyOutputs(Path& path, size_t destinations);
  // The commands of one path.
  uint32_t Dim(const Path& path);
  void SetDim(const Path& path, uint32_t level);
  uint32_t MicInput(const Path& path);
  void SetMicInput(const Path& path, uint32_t input);
  bool Output(const Path& path, uint32_t destination);
  void SetOutput(const Path& path, uint32_t destination, bool on);
  // The driver's destination count.
  int32_t Destinations();

  FWMediator& model_;
  Path paths_[2];
  uint64_t deviceId_ = 0;
};
