// The setup program's main dialog: it holds the program's client
// registration and configuration token, a snapshot of the configuration
// taken when it opens, and a tab control with the "General" page and one
// tab per interface. A 250 ms timer turns driver notifications into a
// rebuild of the tabs or a refresh of the page shown. OK keeps the
// configuration as changed; Cancel has the driver restore the snapshot.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "ConfigClasses.h"
#include "DeviceTab.h"
#include "GeneralPage.h"
#include "SetupPageOwner.h"
#include "mfc/afxwin.h"

// What the dialog returns to the program.
enum SetupResult : int32_t {
  kSetupOK = 0,
  kSetupCancel = 1,
  kSetupEndedOtherwise = 4,
  kSetupNoWindow = 5,
  kSetupNotRun = -1,
};

class CqvdacnslDlg : public CDialog, public SetupPageOwner {
 public:
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr UINT kTimerMilliseconds = 250;

  // Registers the client (mode 3) and acquires the token; throws, its box
  // shown, when either fails.
  explicit CqvdacnslDlg(CWnd* parent = nullptr);
  ~CqvdacnslDlg() override;

  // 5 when the window cannot be created, else the result (0 OK, 1 Cancel,
  // 4 ended otherwise).
  INT_PTR DoModal() override;

  int32_t DeviceCount() const override { return deviceCount_; }
  void SetVersionText(const char* text) override;
  void RebuildTabs(int selection) override;
  void PageOK() override { OnOK(); }
  void PageCancel() override { OnCancel(); }

  // Shows tab `index` and its page.
  void ShowPage(int index);

  ClientRegistration& Registration() { return registration_; }
  GeneralPage& General() { return general_; }
  DeviceTab& Device() { return device_; }
  CTabCtrl& Tabs() { return tabs_; }
  int32_t Result() const { return result_; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnTimer(UINT_PTR id) override;
  void OnPaint() override;
  HCURSOR OnQueryDragIcon() override;

 private:
  void ReadSnapshot();
  void StopTimer();
  void Tick();

  ClientRegistration registration_;
  ConfigToken token_;
  GeneralPage general_;
  DeviceTab device_;
  int32_t currentTab_ = 255;
  int32_t result_ = kSetupEndedOtherwise;
  int32_t deviceCount_ = 0;
  CTabCtrl tabs_;
  CString versionText_ = "Version";
  UINT_PTR timer_ = 0;
  std::vector<uint8_t> snapshot_;
  bool haveSnapshot_ = false;
  // OK or Cancel ran: a second one (from a nested loop) does nothing.
  bool closing_ = false;
  HICON icon_ = nullptr;
};
