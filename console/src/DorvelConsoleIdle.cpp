// The console's share of the heartbeat.
#include <algorithm>
#include <atomic>
#include <vector>

#include "CFString.h"
#include "DorvelConsole.h"
#include "DriverFlags.h"

namespace {

// Set by the menu, taken by the next idle pass; UI thread only.
bool g_pendingLoad = false;
bool g_pendingSave = false;

}  // namespace

bool DorvelConsole::PendingLoad() { return g_pendingLoad; }
bool DorvelConsole::PendingSave() { return g_pendingSave; }
void DorvelConsole::RequestPreset(bool load) { (load ? g_pendingLoad : g_pendingSave) = true; }
void DorvelConsole::ClearPendingForTest() { g_pendingLoad = g_pendingSave = false; }

void DorvelConsole::Idle() {
  // A start-up cut short leaves no stale lists behind.
  startUpNames_.reset();
  startUpReads_.reset();
  // The window closes at its next message; nothing is left to poll.
  if (closing_) return;
  bool listed = true;
  if (NewsOfAGoneInterface([&] { listed = IdleDeviceList(); }) || !listed) return;
  if (!IdlePresets()) return;
  IdlePoll();
}

bool DorvelConsole::IdleDeviceList() {
  if (!model_->UpdateDeviceList()) return true;
  std::vector<DeviceRecord> found;
  EnumerateDevices(found, model_->FeatureId());
  if (found.empty()) {
    // Posted, not sent: closing deletes this console, which the tree's idle
    // walk (and any dialog open below it) still stands in.
    closing_ = true;
    if (MainDevice* host = Control::Host()) ::PostMessageA(host->GetWindowHandle(), WM_CLOSE, 0, 0);
    return false;
  }
  model_->SelectDevice(static_cast<size_t>(model_->CurrentDeviceIndex()));
  SetDriverFlags(kFlagRefreshSoon);
  deviceMenu_.Rebuild();
  return true;
}

bool DorvelConsole::IdlePresets() {
  const bool load = g_pendingLoad;
  if (!load && !g_pendingSave) return true;
  (load ? g_pendingLoad : g_pendingSave) = false;
  model_->SetTalkback(false);
  model_->SetListenback(false);
  if (load)
    Dialogs().RunLoadPreset(*model_);
  else
    Dialogs().RunSavePreset(*model_);
  return false;
}

void DorvelConsole::SelectCurrentBusAgain() {
  if (model_->CurrentBus() < model_->BusCount()) model_->SelectBus(model_->CurrentBus());
}

namespace {

// Whether the driver lists the interfaces the model has, no more and no
// fewer; an enumeration that fails midway is a list in flux.
bool ListedAsTheModelHasThem(FWMediator& model) {
  std::vector<DeviceRecord> found;
  try {
    EnumerateDevices(found, model.FeatureId());
  } catch (const CnslException&) {
    return false;
  }
  if (found.size() != model.DeviceCount()) return false;
  for (size_t i = 0; i < found.size(); ++i)
    if (found[i].deviceId != model.DeviceAt(i).deviceId) return false;
  return true;
}

}  // namespace

// A heartbeat's reads can meet an interface that went before the driver's
// news of it reached us (the news comes on the session's own thread). Such a
// failure is that news: taken as come, the next heartbeat re-reads the list
// as it would. A failure with the list as the model has it is shown.
template <class Pass>
bool DorvelConsole::NewsOfAGoneInterface(Pass&& pass) {
  try {
    pass();
    return false;
  } catch (const CnslException&) {
    if (ListedAsTheModelHasThem(*model_)) throw;
    SetDriverFlags(kFlagDeviceOffline | kFlagRefreshSoon);
    return true;
  }
}

void DorvelConsole::IdlePoll() {
  NewsOfAGoneInterface([&] { PollAndRead(); });
}

void DorvelConsole::PollAndRead() {
  const bool changed = model_->PollDevice();
  if (changed) {
    RefreshLayout();
    SelectCurrentBusAgain();
  }
  host_->Idle();
  model_->ReadMeters();
  SetPeakHold(peakHold_);
  uint32_t status = 0;
  if (!model_->ReadMixerState(&status)) return;
  model_->ReadTalkbackInputs();
  if (!(status & 1)) {
    if (changed) notInSyncCountdown_ = kNotInSyncPasses;
    if (notInSyncCountdown_ > 0) --notInSyncCountdown_;
    if (!notInSyncShown_ && notInSyncCountdown_ < 1) ShowNotInSync(true);
  } else if (notInSyncShown_) {
    ShowNotInSync(false);
  }
}

void DorvelConsole::ShowNotInSync(bool shown) {
  CFString* text = CFString::Create(shown ? kNotInSyncText : "");
  lcd_.SetText(text, 1);
  CFString::Release(text);
  notInSyncShown_ = shown;
  lcd_.Redraw();
}
