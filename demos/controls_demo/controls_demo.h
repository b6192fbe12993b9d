// A dialog with every standard control, the way the programs use them: a tab
// control whose pages are child dialogs, data exchange with validation, a
// file dialog. The controls demo program shows it; its tests drive it.
#pragma once
#include <vector>

#include "mfc/afxwin.h"

namespace controlsdemo {

enum : UINT {
  kMainDialog = 200,
  kGeneralPage = 201,
  kDevicePage = 202,
  kBarBitmap = 300,
  kTab = 1035,
  kStatus = 1018,
  kProgress = 1040,
  kSaveAs = 1050,
  kRates = 1010,
  kPedal = 1022,
  kName = 1003,
  kDim = 1013,
  kOutputs = 1009,
  kSources = 1020,
  kModeFirst = 1030,
};

// Registers the demo's dialogs and bitmap in the module.
void RegisterDemo(HINSTANCE module);

// The "General" page: a rate list, a check box, a name of at most 16 characters.
class GeneralPage : public CDialog {
 public:
  GeneralPage() : CDialog(kGeneralPage) {}
  CComboBox rates;
  int rate = 1;
  int pedal = BST_CHECKED;
  CString name = "Preset 1";
  int rateChanges = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCmdMsg(UINT id, UINT code) override;
  // Enter and Escape on the page act on the main dialog.
  void OnOK() override;
  void OnCancel() override;
};

// The "Device" page: a trackbar, a tree of outputs with check boxes, a list,
// radio buttons.
class DevicePage : public CDialog {
 public:
  DevicePage() : CDialog(kDevicePage) {}
  CSliderCtrl dim;
  CTreeCtrl outputs;
  CListBox sources;
  int dimPosition = 64;
  int mode = 1;
  int source = 0;
  std::vector<HTREEITEM> outputItems;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

class DemoDialog : public CDialog {
 public:
  DemoDialog() : CDialog(kMainDialog) {}
  CTabCtrl tab;
  CProgressCtrl progress;
  CStatic bar;
  CString status = "Ready";
  GeneralPage general;
  DevicePage device;
  int userTabChanges = 0;
  CString savedPath;

  void ShowPage(int index);
  void SaveAs();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCmdMsg(UINT id, UINT code) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

}  // namespace controlsdemo
