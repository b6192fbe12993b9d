// The "General" tab of the setup program: the driver-wide settings (sample
// rate, clock source, samples per buffer, the two wave options) and the
// foot pedal with the key combination of each of its edges. Every change
// goes to the driver at once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "ConfigClasses.h"
#include "KeySelector.h"
#include "SetupPageOwner.h"
#include "mfc/afxwin.h"

// The pedal's edges as the driver numbers them.
enum : uint32_t { kPedalPressed = 0, kPedalReleased = 1 };

class GeneralPage : public CDialog {
 public:
  GeneralPage(SetupPageOwner* owner, ClientRegistration* registration, ConfigToken* token);

  // Set by the owner while the page is shown; refreshes are skipped otherwise.
  void SetActive(bool active) { active_ = active; }
  // Refills the sample-rate, clock-source and buffer-size lists (when active).
  void Refresh();

  // "None" for key parameter 0, else the combination's text.
  static std::string KeyText(uint32_t keyParameter, uint32_t keyWord);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override { owner_->PageOK(); }
  void OnCancel() override { owner_->PageCancel(); }
  BOOL OnCmdMsg(UINT id, UINT code) override;

 private:
  void FillRates();
  void FillClockSources();
  void FillBufferSizes();
  void ShowWaveOptions();
  void PedalEnabledClicked();
  void SetKey(int kind, uint32_t edge, CString& text);
  void ShowWaveBox(int id, bool shown);

  SetupPageOwner* owner_;
  [[maybe_unused]] ClientRegistration* registration_;
  ConfigToken* token_;
  bool active_ = false;

  CComboBox rates_;
  CComboBox clockSources_;
  CComboBox bufferSizes_;
  int fullWave_ = BST_UNCHECKED;
  int waveSync_ = BST_UNCHECKED;
  int pedalEnabled_ = BST_UNCHECKED;
  CString pedalUpText_ = "None";
  CString pedalDownText_ = "None";
};
