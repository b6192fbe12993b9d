// The page under every interface tab of the setup program: what the driver
// reports for the interface of the selected tab (optical modes, monitor
// input or phones, main-outs volume, up to six driver-defined options,
// whether it is disabled), each change sent at once, the interface's
// description for the main dialog, and "Forget" for an interface that the
// driver knows but that is no longer on the bus. One page serves every tab.
#pragma once
#include <cstdint>
#include <vector>

#include "ConfigClasses.h"
#include "SetupPageOwner.h"
#include "mfc/afxwin.h"

class DeviceTab : public CDialog {
 public:
  static constexpr int kMaxOptions = 6;

  DeviceTab(SetupPageOwner* owner, ClientRegistration* registration, ConfigToken* token);

  // The interface shown; 0 for none (the page then does nothing).
  void SetDevice(uint64_t device) { device_ = device; }
  uint64_t Device() const { return device_; }
  void SetActive(bool active) { active_ = active; }
  // Reads the interface again and shows it (when active).
  void Refresh();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override { owner_->PageOK(); }
  void OnCancel() override { owner_->PageCancel(); }
  BOOL OnCmdMsg(UINT id, UINT code) override;
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  // What combo 1018 and combo 1011 hold since the last refresh.
  enum class OutputList { kNone, kOptical, kMainOuts };
  enum class MonitorList { kNone, kMonitor, kPhones };

  void Update();
  void ShowControl(int id, bool shown);
  void SetText(int id, const char* text);
  void FillOptions();
  void FillOpticalInput();
  void FillOpticalOutput();
  void FillMainOuts();
  void FillPhones();
  void FillMonitor();
  void ShowDescription();
  // The monitor-capable inputs of the interface, in input order.
  std::vector<uint32_t> CapableInputs();

  void OptionChanged(int row);
  void OpticalInputChanged();
  void OutputChanged();
  void MonitorChanged();
  void DisableClicked();
  void ForgetClicked();

  SetupPageOwner* owner_;
  [[maybe_unused]] ClientRegistration* registration_;
  ConfigToken* token_;
  int32_t model_ = 0;
  uint64_t device_ = 0;
  bool active_ = false;
  OutputList outputList_ = OutputList::kNone;
  MonitorList monitorList_ = MonitorList::kNone;

  CComboBox opticalIn_;
  CComboBox output_;
  CComboBox monitor_;
  CComboBox options_[kMaxOptions];
  CButton disable_;
  CButton forget_;
};
