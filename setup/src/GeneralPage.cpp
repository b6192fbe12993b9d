/*
 * Shows the driver's global settings and writes each change at once. The Fill methods list rates,
 * clock sources and buffer sizes by index, and OnCmdMsg turns the selected position back into a
 * value by asking the driver for that same index. Check boxes and key texts pass through members
 * instead: UpdateData(TRUE) before reading them, UpdateData(FALSE) after setting them. Refresh
 * reloads only the three lists, and only while the page is active.
 */
#include "GeneralPage.h"

#include "SetupFailures.h"
#include "SetupResources.h"
#include "SetupText.h"

using namespace setupres;

GeneralPage::GeneralPage(SetupPageOwner* owner, ClientRegistration* registration, ConfigToken* token)
    : owner_(owner), registration_(registration), token_(token) {}

// A key parameter of 0 stands for no key. The key's name comes from the parameter; the key word
// supplies only its modifier bits, as it also carries the virtual key code from bit 8 up.
std::string GeneralPage::KeyText(uint32_t keyParameter, uint32_t keyWord) {
  if (keyParameter == 0) return "None";
  return KeyCombinationText(keyWord & (kKeyCtrl | kKeyAlt | kKeyShift), keyParameter);
}

void GeneralPage::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kRates, rates_);
  DDX_Control(dx, kClockSources, clockSources_);
  DDX_Control(dx, kBufferSizes, bufferSizes_);
  DDX_Check(dx, kFullWave, fullWave_);
  DDX_Check(dx, kWaveSync, waveSync_);
  DDX_Check(dx, kEnablePedal, pedalEnabled_);
  DDX_Text(dx, kPedalUpText, pedalUpText_);
  DDX_Text(dx, kPedalDownText, pedalDownText_);
}

BOOL GeneralPage::OnInitDialog() {
  CDialog::OnInitDialog();
  // A step that fails ends the initialisation quietly; what it filled stays.
  try {
    FillRates();
    FillClockSources();
    FillBufferSizes();
    ShowWaveOptions();
    // The member is set first because PedalEnabledClicked works from it. That call enables the key
    // controls and fills their texts, and also sends the state just read back to the driver.
    pedalEnabled_ = FW_CALL(GetPedalEnabled) != 0 ? BST_CHECKED : BST_UNCHECKED;
    UpdateData(FALSE);
    PedalEnabledClicked();
  } catch (...) {
  }
  return TRUE;
}

void GeneralPage::Refresh() {
  if (!active_) return;
  FillRates();
  FillClockSources();
  FillBufferSizes();
}

// A rate of 0 ends the list. Each index adds one entry, so position and index agree, which the
// kRates handler needs. A current rate missing from the list leaves nothing selected.
void GeneralPage::FillRates() {
  rates_.ResetContent();
  const uint32_t current = FW_CALL(GetSampleRate);
  for (uint32_t index = 0; index < kMaxListEntries; ++index) {
    const uint32_t rate = FW_CALL(GetSampleRateByIndex, index);
    if (rate == 0) break;
    const int item = rates_.AddString(std::to_string(rate).c_str());
    if (rate == current) rates_.SetCurSel(item);
  }
  UpdateData(TRUE);
}

void GeneralPage::FillClockSources() {
  clockSources_.ResetContent();
  const uint32_t current = FW_CALL(GetClockSource);
  for (uint32_t index = 0; index < kMaxListEntries; ++index) {
    const uint32_t id = FW_CALL(GetClockSourceId, index);
    if (id == 0) break;
    SetupText name;
    FW_CALL(GetClockSourceName, id, name.Ref());
    const int item = clockSources_.AddString(name.Narrow().c_str());
    if (id == current) clockSources_.SetCurSel(item);
  }
  UpdateData(TRUE);
}

void GeneralPage::FillBufferSizes() {
  bufferSizes_.ResetContent();
  const uint32_t current = FW_CALL(GetBufferSize);
  for (uint32_t index = 0; index < kMaxListEntries; ++index) {
    const uint32_t blocks = FW_CALL(GetBufferSizeByIndex, index);
    if (blocks == 0) break;
    // The driver counts in blocks of 16 samples: 8 blocks are listed as 128, while the comparison
    // and the later set call stay in blocks.
    const int item = bufferSizes_.AddString(std::to_string(blocks * 16).c_str());
    if (blocks == current) bufferSizes_.SetCurSel(item);
  }
  UpdateData(TRUE);
}

void GeneralPage::ShowWaveBox(int id, bool shown) {
  HWND box = ::GetDlgItem(m_hWnd, id);
  ::EnableWindow(box, shown);
  ::ShowWindow(box, shown ? SW_SHOW : SW_HIDE);
}

// From Windows 6 on the wave driver always works so; the options are not
// offered and not asked for.
void GeneralPage::ShowWaveOptions() {
  const bool fixed = ::IsWindowsVistaOrGreater();
  ShowWaveBox(kFullWave, !fixed);
  fullWave_ = fixed || FW_CALL(GetFullWaveSupport) != 0 ? BST_CHECKED : BST_UNCHECKED;
  UpdateData(FALSE);
  ShowWaveBox(kWaveSync, !fixed);
  // The driver keeps the opposite, a disabled flag: 0 checks the box, and the kWaveSync handler
  // turns the value round again when it writes.
  waveSync_ = fixed || FW_CALL(GetWaveSyncDisabled) == 0 ? BST_CHECKED : BST_UNCHECKED;
  UpdateData(FALSE);
}

// Takes the state from the member, so the caller has to bring that up to date first. Switching off
// blanks the texts but sends no key; switching on reads the keys from the driver again.
void GeneralPage::PedalEnabledClicked() {
  const bool enabled = pedalEnabled_ != BST_UNCHECKED;
  FW_CALL(SetPedalEnabled, enabled ? 1u : 0u);
  for (int id : {kPedalDownLabel, kPedalDownSet, kPedalUpLabel, kPedalUpSet})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), enabled);
  if (enabled) {
    uint32_t parameter = 0, word = 0;
    FW_CALL(GetPedalKey, kPedalReleased, &parameter, &word);
    pedalUpText_ = KeyText(parameter, word).c_str();
    // Zeroed again so that, if the call writes nothing, the text reads "None" and not the released
    // key.
    parameter = 0;
    word = 0;
    FW_CALL(GetPedalKey, kPedalPressed, &parameter, &word);
    pedalDownText_ = KeyText(parameter, word).c_str();
  } else {
    pedalUpText_ = "";
    pedalDownText_ = "";
  }
  UpdateData(FALSE);
}

// text is the member behind one of the page's key texts, so UpdateData shows the new combination.
// Clear counts as an assignment: it comes back as "None" with both numbers 0 and is sent, which
// KeyText later reads as no key.
void GeneralPage::SetKey(int kind, uint32_t edge, CString& text) {
  auto selector = std::make_unique<KeySelector>();
  if (selector->Run(kind, std::string(text)) == IDCANCEL) return;
  const KeySelector::Result result = selector->GetResult();
  // OK before any key was pressed changes nothing.
  if (!result.assigned) return;
  text = result.text.c_str();
  FW_CALL(SetPedalKey, edge, result.keyParameter, result.keyWord);
  UpdateData(FALSE);
}

BOOL GeneralPage::OnCmdMsg(UINT id, UINT code) {
  const bool selection = code == CBN_SELCHANGE;
  const bool click = code == BN_CLICKED;
  switch (id) {
    case kRates:
      if (!selection) break;
      SETUP_REPORTED(UpdateData(TRUE);
                     const uint32_t rate = FW_CALL(GetSampleRateByIndex, static_cast<uint32_t>(rates_.GetCurSel()));
                     FW_CALL(SetSampleRate, rate, token_->Value()));
      return TRUE;
    case kClockSources:
      if (!selection) break;
      SETUP_REPORTED(UpdateData(TRUE); const uint32_t source =
                                           FW_CALL(GetClockSourceId, static_cast<uint32_t>(clockSources_.GetCurSel()));
                     FW_CALL(SetClockSource, source));
      return TRUE;
    case kBufferSizes:
      if (!selection) break;
      SETUP_REPORTED(UpdateData(TRUE); const uint32_t blocks = FW_CALL(GetBufferSizeByIndex,
                                                                       static_cast<uint32_t>(bufferSizes_.GetCurSel()));
                     FW_CALL(SetBufferSize, blocks, token_->Value()));
      return TRUE;
    case kFullWave:
      if (!click) break;
      // The auto check box has already flipped on screen; UpdateData(TRUE) fetches the new state
      // before it is sent.
      SETUP_REPORTED(UpdateData(TRUE); FW_CALL(SetFullWaveSupport, fullWave_ != BST_UNCHECKED ? 1u : 0u));
      return TRUE;
    case kWaveSync:
      if (!click) break;
      SETUP_REPORTED(UpdateData(TRUE); FW_CALL(SetWaveSyncDisabled, waveSync_ != BST_UNCHECKED ? 0u : 1u));
      return TRUE;
    case kEnablePedal:
      if (!click) break;
      SETUP_REPORTED(UpdateData(TRUE); PedalEnabledClicked());
      return TRUE;
    case kPedalUpSet:
      if (!click) break;
      SETUP_REPORTED(SetKey(0, kPedalReleased, pedalUpText_));
      return TRUE;
    case kPedalDownSet:
      if (!click) break;
      SETUP_REPORTED(SetKey(1, kPedalPressed, pedalDownText_));
      return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}
