/*
 * Fills one interface's page from the driver and sends what the user picks straight back to it.
 * Update is the centre: it asks whether the device is present, ready and enabled, shows the
 * controls that fit and calls the Fill methods. These note in outputList_ and monitorList_ what
 * the two shared combos now hold, and the handlers reached through OnCmdMsg go by those marks to
 * choose the driver call. Combo positions stand for driver numbers, so fill order and handlers
 * must agree. A device_ of 0 means no interface, and then nothing is read or sent.
 */
#include "DeviceTab.h"

#include <cstdio>
#include <string>

#include "SetupFailures.h"
#include "SetupResources.h"
#include "SetupText.h"

using namespace setupres;

namespace {

// The position is the value exchanged with the driver: FillMainOuts selects by it and
// OutputChanged sends it, so "5.1 Analog 1-6" travels as 1. Reordering the texts would change what
// each choice sets.
constexpr const char* kMainOutsChoices[] = {"Main Outs", "5.1 Analog 1-6", "7.1 Analog 1-8", "SPDIF"};

// Device features the page asks about.
constexpr uint32_t kFeaturePhones = 2;
constexpr uint32_t kFeatureMainOuts = 4;

// Channel numbers of the kind the monitor list shows.
constexpr uint32_t kChannelNumberKind = 1;

// Device texts by `which`.
constexpr uint32_t kFirmwareText = 1;
constexpr uint32_t kHardwareText = 2;

int OptionLabel(int row) { return kOptionLabel0 + row; }

std::string Formatted(const char* format, const std::string& name, uint32_t a, uint32_t b = 0) {
  char text[255];
  std::snprintf(text, sizeof text, format, name.c_str(), a, b);
  return text;
}

}  // namespace

DeviceTab::DeviceTab(SetupPageOwner* owner, ClientRegistration* registration, ConfigToken* token)
    : owner_(owner), registration_(registration), token_(token) {}

BOOL DeviceTab::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

void DeviceTab::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kOpticalIn, opticalIn_);
  DDX_Control(dx, kOpticalOut, output_);
  DDX_Control(dx, kMonitor, monitor_);
  for (int row = 0; row < kMaxOptions; ++row) DDX_Control(dx, OptionCombo(row), options_[row]);
  DDX_Control(dx, kDisableInterface, disable_);
  DDX_Control(dx, kForget, forget_);
}

void DeviceTab::ShowControl(int id, bool shown) {
  HWND control = ::GetDlgItem(m_hWnd, id);
  ::EnableWindow(control, shown);
  if (static_cast<bool>(::IsWindowVisible(control)) != shown) ::ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

void DeviceTab::SetText(int id, const char* text) { ::SetDlgItemTextA(m_hWnd, id, text); }

void DeviceTab::Refresh() {
  if (active_) Update();
}

void DeviceTab::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) Update();
}

// Reads the device's state anew on each call, so the result does not depend on what the page
// showed before. A device that is absent while interfaces are still counted gets the not-found
// text and Forget, but only with the token held, since ForgetClicked passes it on.
void DeviceTab::Update() {
  if (device_ == 0) return;
  model_ = static_cast<int32_t>(FW_CALL(GetDeviceModel, device_));
  const int32_t count = owner_->DeviceCount();
  const bool present = FW_CALL(IsDevicePresent, device_) != 0;
  const bool ready = present && FW_CALL(IsDeviceReady, device_) != 0;
  const bool enabled = FW_CALL(IsDeviceEnabled, device_) != 0;
  const bool lost = !present && count >= 1 && token_->IsAcquired();

  if (ready) {
    ShowControl(kForget, false);
    ShowControl(kNotFoundText, false);
    // Start hidden and with no list named: a model that fills neither optical combo keeps both
    // hidden, and OutputChanged then sends nothing.
    for (int id : {kOpticalIn, kOpticalInLabel, kOpticalOut, kOpticalOutLabel}) ShowControl(id, false);
    SetText(kOpticalOutLabel, kOpticalOutputText);
    outputList_ = OutputList::kNone;
    if (FW_CALL(HasDeviceFeature, device_, kFeaturePhones) != 0)
      FillPhones();
    else
      FillMonitor();
    if (FW_CALL(HasDeviceFeature, device_, kFeatureMainOuts) != 0) FillMainOuts();
    // Model 6 has its monitor combo filled above and then hidden again; models 6 and 7 skip both
    // optical lists. For the others FillOpticalOutput runs after FillMainOuts on the same combo,
    // so the later fill decides what it holds.
    if (model_ == 6) {
      ShowControl(kMonitor, false);
      ShowControl(kMonitorLabel, false);
    } else if (model_ != 7) {
      FillOpticalInput();
      FillOpticalOutput();
    }
    FillOptions();
  } else {
    for (int row = 0; row < kMaxOptions; ++row) {
      ShowControl(OptionLabel(row), false);
      ShowControl(OptionCombo(row), false);
    }
    for (int id : {kOpticalIn, kOpticalInLabel, kOpticalOut, kOpticalOutLabel, kMonitor, kMonitorLabel})
      ShowControl(id, false);
    outputList_ = OutputList::kNone;
    monitorList_ = MonitorList::kNone;
    if (lost) {
      ShowControl(kForget, true);
      SetText(kNotFoundText, kNotFoundOnBus);
      ShowControl(kNotFoundText, true);
    } else {
      ShowControl(kForget, false);
      ShowControl(kNotFoundText, false);
      if (present && enabled && FW_CALL(IsSampleRateSupported, device_, FW_CALL(GetSampleRate)) == 0) {
        SetText(kNotFoundText, kRateUnsupported);
        ShowControl(kNotFoundText, true);
      }
    }
  }

  if (!present) {
    ShowControl(kDisableInterface, false);
    return;
  }
  ShowDescription();
  // The box says the opposite of the driver's flag: checked means disabled. It is offered only
  // with two or more interfaces, so a sole one cannot be switched off here.
  disable_.SetCheck(enabled ? BST_UNCHECKED : BST_CHECKED);
  ShowControl(kDisableInterface, count >= 2);
}

// Option numbers are the rows. The first option without a name ends the list, and row carries on
// into the second loop to hide the rest: with two options, rows 0 and 1 are filled and those from
// 2 on are hidden.
void DeviceTab::FillOptions() {
  int row = 0;
  for (; row < kMaxOptions; ++row) {
    const uint32_t option = static_cast<uint32_t>(row);
    SetupText name;
    if (FW_CALL(GetDeviceOptionName, device_, option, name.Ref()) == 0) break;
    SetText(OptionLabel(row), name.Narrow().c_str());
    ShowControl(OptionLabel(row), true);
    ShowControl(OptionCombo(row), true);
    CComboBox& combo = options_[row];
    combo.ResetContent();
    // Value numbers run from 0 without gaps, so the driver's current value is also the position to
    // select. kMaxListEntries bounds the loop should no call answer 0.
    for (uint32_t value = 0; value < kMaxListEntries; ++value) {
      SetupText valueName;
      if (FW_CALL(GetDeviceOptionValueName, device_, option, value, valueName.Ref()) == 0) break;
      combo.AddString(valueName.Narrow().c_str());
    }
    combo.SetCurSel(static_cast<int>(FW_CALL(GetDeviceOption, device_, option)));
  }
  for (; row < kMaxOptions; ++row) {
    ShowControl(OptionLabel(row), false);
    ShowControl(OptionCombo(row), false);
  }
}

void DeviceTab::FillOpticalInput() {
  opticalIn_.ResetContent();
  const uint32_t current = FW_CALL(GetOpticalInputMode, device_);
  for (uint32_t index = 0; index < kMaxListEntries; ++index) {
    SetupText name;
    if (FW_CALL(GetOpticalInputModeName, device_, index, name.Ref()) == 0) break;
    const int item = opticalIn_.AddString(name.Narrow().c_str());
    if (index == current) opticalIn_.SetCurSel(item);
  }
  ShowControl(kOpticalIn, true);
  ShowControl(kOpticalInLabel, true);
}

// Combo 1018 holds either list; the label tells which, and its handler
// sends what the list holds.
void DeviceTab::FillOpticalOutput() {
  output_.ResetContent();
  SetText(kOpticalOutLabel, kOpticalOutputText);
  const uint32_t current = FW_CALL(GetOpticalOutputMode, device_);
  for (uint32_t index = 0; index < kMaxListEntries; ++index) {
    SetupText name;
    if (FW_CALL(GetOpticalOutputModeName, device_, index, name.Ref()) == 0) break;
    const int item = output_.AddString(name.Narrow().c_str());
    if (index == current) output_.SetCurSel(item);
  }
  outputList_ = OutputList::kOptical;
  ShowControl(kOpticalOut, true);
  ShowControl(kOpticalOutLabel, true);
}

void DeviceTab::FillMainOuts() {
  SetText(kOpticalOutLabel, kMainOutsText);
  output_.ResetContent();
  for (const char* choice : kMainOutsChoices) output_.AddString(choice);
  output_.SetCurSel(static_cast<int>(FW_CALL(GetMainOutsVolume, device_)));
  outputList_ = OutputList::kMainOuts;
  ShowControl(kOpticalOut, true);
  ShowControl(kOpticalOutLabel, true);
}

// The name call answers the destination's number, with 0 ending the list; that number, not the
// index, is compared with the current assignment. MonitorChanged sends position plus one, so it
// counts on the numbers running 1, 2, 3 in list order.
void DeviceTab::FillPhones() {
  SetText(kMonitorLabel, kPhonesText);
  monitor_.ResetContent();
  const uint32_t current = FW_CALL(GetPhonesAssignment, device_);
  for (uint32_t index = 0; index < kMaxListEntries; ++index) {
    ShortSetupText name;
    const uint32_t destination = FW_CALL(GetMixDestinationName, device_, index, name.Ref());
    if (destination == 0) break;
    const int item = monitor_.AddString(name.Narrow().c_str());
    if (destination == current) monitor_.SetCurSel(item);
  }
  monitorList_ = MonitorList::kPhones;
  ShowControl(kMonitor, true);
  ShowControl(kMonitorLabel, true);
}

// Lists this device's channels that can be monitored, in driver order. FillMonitor and
// MonitorChanged both call it and need the same order, since a combo position is turned back into
// channels through it.
std::vector<uint32_t> DeviceTab::CapableInputs() {
  std::vector<uint32_t> inputs;
  const uint32_t count = std::min<uint32_t>(FW_CALL(GetInputCount), kMaxListEntries);
  for (uint32_t index = 0; index < count; ++index) {
    const uint32_t channel = FW_CALL(GetInputId, index);
    uint64_t device = 0;
    BufferRef out{sizeof device, ApiAddress(&device)};
    FW_CALL(GetInputDevice, &out, channel);
    if (device == device_ && FW_CALL(IsMonitorCapable, channel) != 0) inputs.push_back(channel);
  }
  return inputs;
}

// The list is "None", then the pairs, then the single channels. Four inputs make seven entries:
// None at 0, pairs at 1 and 2, singles at 3 to 6. MonitorChanged undoes this layout, so both must
// change together.
void DeviceTab::FillMonitor() {
  SetText(kMonitorLabel, kMonitorText);
  monitor_.ResetContent();
  const std::vector<uint32_t> inputs = CapableInputs();
  uint32_t first = 0, second = 0, enabled = 0;
  FW_CALL(GetMonitorInput, device_, &first, &second, &enabled);

  const int none = monitor_.AddString("None");
  if (!enabled) monitor_.SetCurSel(none);
  auto groupName = [](uint32_t channel) {
    SetupText name;
    FW_CALL(GetInputName, channel, name.Ref());
    return name.Narrow();
  };
  // A last input without a partner forms no pair and appears only among the singles. Channel
  // numbers are shown one higher: number 2 gives "3-4".
  for (size_t k = 0; k + 1 < inputs.size(); k += 2) {
    const uint32_t n = FW_CALL(GetChannelNumber, kChannelNumberKind, inputs[k]);
    const int item = monitor_.AddString(Formatted("%s %u-%u", groupName(inputs[k]), n + 1, n + 2).c_str());
    if (enabled && first == inputs[k] && second == inputs[k + 1]) monitor_.SetCurSel(item);
  }
  for (uint32_t channel : inputs) {
    const uint32_t n = FW_CALL(GetChannelNumber, kChannelNumberKind, channel);
    const int item = monitor_.AddString(Formatted("%s %u", groupName(channel), n + 1).c_str());
    // A single channel is reported as first equal to second, which is also how MonitorChanged
    // sends it.
    if (enabled && first == second && channel == first) monitor_.SetCurSel(item);
  }
  monitorList_ = MonitorList::kMonitor;
  ShowControl(kMonitor, true);
  ShowControl(kMonitorLabel, true);
}

// Builds a text such as "firmware: 1.2, hardware: v3", leaving the hardware out when it reads
// "v0", and hands it to the owner, which holds the version text.
void DeviceTab::ShowDescription() {
  std::string text;
  if (FW_CALL(IsAdatTypeI, device_) != 0) text += "ADAT Type I\n";
  SetupText firmware;
  FW_CALL(GetDeviceString, device_, kFirmwareText, firmware.Ref());
  text += "firmware: " + firmware.Narrow();
  SetupText hardware;
  FW_CALL(GetDeviceString, device_, kHardwareText, hardware.Ref());
  if (hardware.Narrow() != "v0") text += ", hardware: " + hardware.Narrow();
  if (FW_CALL(HasBusBandwidth, device_) == 0)
    text += "\nDevice is not on a USB 2.0 bus or 1394 bandwidth not \navailable. Audio is not possible";
  owner_->SetVersionText(text.c_str());
}

// ---------------------------------------------------------------- handlers

void DeviceTab::OptionChanged(int row) {
  FW_CALL(SetDeviceOption, device_, static_cast<uint32_t>(row), static_cast<uint32_t>(options_[row].GetCurSel()));
}

void DeviceTab::OpticalInputChanged() {
  FW_CALL(SetOpticalInputMode, device_, static_cast<uint32_t>(opticalIn_.GetCurSel()), token_->Value());
}

void DeviceTab::OutputChanged() {
  const uint32_t selected = static_cast<uint32_t>(output_.GetCurSel());
  if (outputList_ == OutputList::kMainOuts)
    FW_CALL(SetMainOutsVolume, device_, selected);
  else if (outputList_ == OutputList::kOptical)
    FW_CALL(SetOpticalOutputMode, device_, selected, token_->Value());
}

void DeviceTab::MonitorChanged() {
  const int selected = monitor_.GetCurSel();
  if (selected < 0) return;
  const uint32_t s = static_cast<uint32_t>(selected);
  if (monitorList_ == MonitorList::kPhones) {
    FW_CALL(SetPhonesAssignment, device_, s + 1);
    return;
  }
  if (monitorList_ != MonitorList::kMonitor) return;
  // None keeps the device's channels: they are read and sent back with only the enable flag at 0.
  if (s == 0) {
    uint32_t first = 0, second = 0, enabled = 0;
    FW_CALL(GetMonitorInput, device_, &first, &second, &enabled);
    FW_CALL(SetMonitorInput, device_, first, second, 0u);
    return;
  }
  const std::vector<uint32_t> inputs = CapableInputs();
  // With four inputs, pairs is 2: position 2 gives k = 2 and so inputs[2] and inputs[3]; position
  // 5 gives 5 - 2 - 1 = 2 and so inputs[2] alone. A position past both ranges, possible if the
  // inputs changed since the fill, sends nothing.
  const size_t pairs = inputs.size() / 2;
  if (s <= pairs) {
    const size_t k = (s - 1) * 2;
    FW_CALL(SetMonitorInput, device_, inputs[k], inputs[k + 1], 1u);
  } else if (s - pairs - 1 < inputs.size()) {
    const uint32_t channel = inputs[s - pairs - 1];
    FW_CALL(SetMonitorInput, device_, channel, channel, 1u);
  }
}

void DeviceTab::DisableClicked() {
  FW_CALL(SetDeviceEnabled, device_, disable_.GetCheck() == BST_CHECKED ? 0u : 1u, token_->Value());
}

void DeviceTab::ForgetClicked() {
  FW_CALL(ForgetDevice, device_, token_->Value());
  // Cleared before the rebuild, so that an Update it triggers does not ask for the forgotten
  // device.
  device_ = 0;
  owner_->RebuildTabs(0);
}

// Changes and clicks of the page's own controls are answered TRUE even with no device, so they end
// here; anything else goes to CDialog.
BOOL DeviceTab::OnCmdMsg(UINT id, UINT code) {
  const int control = static_cast<int>(id);
  if (code == CBN_SELCHANGE) {
    for (int row = 0; row < kMaxOptions; ++row)
      if (control == OptionCombo(row)) {
        if (device_) SETUP_REPORTED(OptionChanged(row));
        return TRUE;
      }
    if (control == kOpticalIn || control == kOpticalOut || control == kMonitor) {
      if (device_ == 0) return TRUE;
      if (control == kOpticalIn) SETUP_REPORTED(OpticalInputChanged());
      if (control == kOpticalOut) SETUP_REPORTED(OutputChanged());
      if (control == kMonitor) SETUP_REPORTED(MonitorChanged());
      return TRUE;
    }
  }
  if (code == BN_CLICKED && (control == kDisableInterface || control == kForget)) {
    if (device_ == 0) return TRUE;
    if (control == kDisableInterface) SETUP_REPORTED(DisableClicked());
    if (control == kForget) SETUP_REPORTED(ForgetClicked());
    return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}
