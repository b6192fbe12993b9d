/*
 * Lets the user choose the microphone, dim level and outputs of talkback and listenback. Both
 * paths share one set of code, and the listen flag of a Path picks the driver call. Load fills the
 * controls from the driver; nothing is sent until Apply, which runs for OK and the Apply button.
 * OK and Cancel only hide the window, so the same dialog can be shown again. Failures while
 * loading or applying are shown in a box by RunShowingFailures.
 */
#include "ConfigureTBLBDlg.h"

#include <algorithm>
#include <string>

#include "ApiRequests.h"
#include "CFString.h"
#include "ErrorBoxes.h"
#include "FWMediator.h"
#include "TalkbackResources.h"

namespace {

// Where the dialog's failure records say they happened.
constexpr char kSourceFile[] = ".\\ConfigureTBLBDlg";
constexpr int32_t kLoadLine = 96;
constexpr int32_t kOkLine = 212;
constexpr int32_t kApplyLine = 221;
constexpr int32_t kOutputLine = 187;
constexpr int32_t kSetOutputLine = 196;

// A driver call from the record of one of the dialog's call sites.
template <class Send>
auto CallAt(int32_t line, Send&& send) {
  // Each call site passes its own line number, so a failure record tells reading an output from
  // setting one.
  return CnslCallChecked(CnslException(kSourceFile, line), std::forward<Send>(send));
}

constexpr int kDimMin = 1;
constexpr int kDimMax = 128;
constexpr int kDimTickEvery = 12;
// Mic names in the lists: at most 32 characters.
constexpr size_t kMicNameSize = 33;
constexpr char kNoMic[] = "NONE";
constexpr char kTitle[] = "Configure Talkback/Listenback- ";

struct PathIds {
  int mic, dim, outputs;
};
// The order must match paths_: index 0 is talkback, index 1 listenback.
constexpr PathIds kIds[2] = {{kIdTalkbackMic, kIdTalkbackDim, kIdTalkbackOutputs},
                             {kIdListenbackMic, kIdListenbackDim, kIdListenbackOutputs}};

}  // namespace

ConfigureTBLBDlg::ConfigureTBLBDlg(FWMediator& model) : model_(model) {
  // Set before Create, because creating the dialog runs OnInitDialog, which already loads both
  // paths by this flag.
  paths_[1].listen = true;
  if (!Create(kDlgConfigureTalkback, nullptr)) return;
  ShowWindow(SW_SHOW);
  UpdateWindow();
  SetForegroundWindow();
}

void ConfigureTBLBDlg::ShowAgain() { ShowWindow(SW_SHOW); }

void ConfigureTBLBDlg::DeviceChanged(uint64_t deviceId) {
  // Reloads only for a different interface, so edits not yet applied survive a notice about the
  // same one.
  if (m_hWnd && deviceId != deviceId_) OnInitDialog();
}

void ConfigureTBLBDlg::DoDataExchange(CDataExchange* dx) {
  for (int p = 0; p < 2; ++p) {
    DDX_Control(dx, kIds[p].mic, paths_[p].mic);
    DDX_Control(dx, kIds[p].dim, paths_[p].dim);
    DDX_Control(dx, kIds[p].outputs, paths_[p].outputs);
  }
}

// Also called directly to refill the controls, so everything it runs must bear repeating; LoadPath
// empties its lists first for that reason.
BOOL ConfigureTBLBDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  RunShowingFailures(kSourceFile, kLoadLine, [this] { Load(); });
  return TRUE;
}

void ConfigureTBLBDlg::Load() {
  // Without an interface this fails with the no-device error.
  const DeviceRecord device = model_.GetCurrentDevice();
  deviceId_ = device.deviceId;
  SetWindowText((std::string(kTitle) + device.name).c_str());
  const int32_t inputs = model_.GetMixInputCount();
  const int32_t destinations = Destinations();
  for (Path& path : paths_) LoadPath(path, inputs, destinations);
}

void ConfigureTBLBDlg::LoadPath(Path& path, int32_t inputCount, int32_t destinations) {
  path.dim.SetRange(kDimMin, kDimMax);
  path.dim.SetTicFreq(kDimTickEvery);
  // The driver's level is remembered so that ApplyDim can tell whether the slider was moved.
  path.dimLevel = static_cast<int32_t>(Dim(path));
  path.dim.SetPos(path.dimLevel);

  path.mic.ResetContent();
  // Row 0 means no mic and input i sits in row i + 1. ApplyMic works back from the row number, so
  // the rows must stay in this order.
  path.mic.SetItemData(path.mic.AddString(kNoMic), 0);
  for (int32_t i = 0; i < inputCount; ++i) {
    char name[kMicNameSize] = "";
    model_.GetChannelName(i, name, sizeof name, kChannelNameLong);
    path.mic.SetItemData(path.mic.AddString(name), static_cast<DWORD_PTR>(i) + 1);
  }
  // A mic the list does not hold selects nothing, so Apply leaves it alone.
  const uint32_t mic = MicInput(path);
  if (mic == kNoMicInput)
    path.mic.SetCurSel(0);
  else
    path.mic.SetCurSel(mic < static_cast<uint32_t>(std::max(inputCount, 0)) ? static_cast<int>(mic) + 1 : -1);

  path.outputs.DeleteAllItems();
  path.items.clear();
  // Names are asked for from 1 but outputs are numbered from 0: the box for name 1 stands for
  // output 0. Items are stored in output order for ApplyOutputs.
  for (int32_t k = 1; k <= destinations; ++k) {
    CFString* name = nullptr;
    model_.DestinationName(k, name);
    HTREEITEM item = path.outputs.InsertItem(name ? name->Text() : "");
    CFString::Release(name);
    path.outputs.SetCheck(item, Output(path, static_cast<uint32_t>(k - 1)));
    path.items.push_back(item);
  }
}

// Sends dims, then mics, then outputs. An exception ends the run there, and what was sent before
// it is not undone.
void ConfigureTBLBDlg::Apply() {
  for (Path& path : paths_) ApplyDim(path);
  for (Path& path : paths_) ApplyMic(path);
  // Only destinations that have a box: the count may have grown since loading.
  const size_t destinations = static_cast<size_t>(std::max(Destinations(), 0));
  for (Path& path : paths_) ApplyOutputs(path, std::min(destinations, path.items.size()));
}

void ConfigureTBLBDlg::ApplyDim(Path& path) {
  const int32_t level = path.dim.GetPos();
  if (level == path.dimLevel) return;
  SetDim(path, static_cast<uint32_t>(level));
  // Updated only after SetDim returns; if that throws, the next Apply still sees a difference and
  // tries again.
  path.dimLevel = level;
}

void ConfigureTBLBDlg::ApplyMic(Path& path) {
  const int selection = path.mic.GetCurSel();
  if (selection < 0) return;
  SetMicInput(path, selection == 0 ? kNoMicInput : static_cast<uint32_t>(selection - 1));
}

void ConfigureTBLBDlg::ApplyOutputs(Path& path, size_t destinations) {
  for (size_t n = 0; n < destinations; ++n) {
    const auto destination = static_cast<uint32_t>(n);
    const bool box = path.outputs.GetCheck(path.items[n]) != FALSE;
    // Compares with the driver's present state, not the state at loading, so only real differences
    // are sent and committed.
    if (box == Output(path, destination)) continue;
    SetOutput(path, destination, box);
    model_.CommitMixer();
    // The driver may refuse: the box shows what it kept.
    path.outputs.SetCheck(path.items[n], Output(path, destination));
    path.outputs.SelectItem(path.items[n]);
  }
}

uint32_t ConfigureTBLBDlg::Dim(const Path& path) {
  return path.listen ? model_.GetListenbackDim() : model_.GetTalkbackDim();
}

void ConfigureTBLBDlg::SetDim(const Path& path, uint32_t level) {
  if (path.listen)
    model_.SetListenbackDim(level);
  else
    model_.SetTalkbackDim(level);
}

uint32_t ConfigureTBLBDlg::MicInput(const Path& path) {
  return path.listen ? model_.GetListenbackMicInput() : model_.GetTalkbackMicInput();
}

void ConfigureTBLBDlg::SetMicInput(const Path& path, uint32_t input) {
  if (path.listen)
    model_.SetListenbackMicInput(input);
  else
    model_.SetTalkbackMicInput(input);
}

bool ConfigureTBLBDlg::Output(const Path& path, uint32_t destination) {
  const uint64_t device = model_.GetCurrentDevice().deviceId;
  return CallAt(kOutputLine, [&](ApiStatus* status) {
           return path.listen ? ::GetListenbackOutput(status, device, destination)
                              : ::GetTalkbackOutput(status, device, destination);
         }) != 0;
}

void ConfigureTBLBDlg::SetOutput(const Path& path, uint32_t destination, bool on) {
  const uint64_t device = model_.GetCurrentDevice().deviceId;
  CallAt(kSetOutputLine, [&](ApiStatus* status) {
    if (path.listen)
      ::SetListenbackOutput(status, device, destination, on ? 1u : 0u);
    else
      ::SetTalkbackOutput(status, device, destination, on ? 1u : 0u);
  });
}

// One less than the model's count. A count of 0 gives -1, for which LoadPath adds no boxes and
// Apply limits the number to 0.
int32_t ConfigureTBLBDlg::Destinations() { return model_.GetMixDestinationCount() - 1; }

void ConfigureTBLBDlg::OnOK() {
  // The window stays open when applying failed, so the user can correct the choice.
  if (RunShowingFailures(kSourceFile, kOkLine, [this] { Apply(); })) ShowWindow(SW_HIDE);
}

void ConfigureTBLBDlg::OnCancel() {
  ShowWindow(SW_HIDE);
  // Reloading drops the unsent edits, so the next showing starts from the driver's state.
  OnInitDialog();
}

BOOL ConfigureTBLBDlg::OnCmdMsg(UINT id, UINT code) {
  if (id == kIdApply && code == BN_CLICKED) {
    RunShowingFailures(kSourceFile, kApplyLine, [this] { Apply(); });
    // Marks the command as handled; the window stays open, unlike after OK.
    return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}
