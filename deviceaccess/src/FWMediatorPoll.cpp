// The model's periodic work: driver flags, meters, the mixer state and its
// diff against the last state applied, and the talkback inputs.
#include <cstring>

#include "ApiRequests.h"
#include "DriverFlags.h"
#include "FWMediator.h"

// Answers the bits acted on. A talkback switch met together with a reload
// waits for the next poll, which shows it.
int32_t FWMediator::ActOnDriverFlags() {
  int32_t flags = ReadDriverFlags();
  // Any bit outside kFlagsKeptByRefresh calls for fresh device info. The word is read again
  // afterwards, so bits that changed during that call count in this pass.
  if (flags & ~kFlagsKeptByRefresh) {
    RefreshDeviceInfo();
    flags = ReadDriverFlags();
  }
  flags &= ~kFlagsKeptByRefresh;
  if (flags & kFlagRefreshSoon) {
    ReloadDevices();
    if (plugInHost_) plugInHost_->BroadcastRefresh();
    ReadCounts();
    return flags & ~kFlagTalkbackSwitched;
  }
  if ((flags & kFlagTalkbackSwitched) && busClient_) {
    busClient_->ShowTalkback(GetTalkback());
    busClient_->ShowListenback(GetListenback());
    busClient_->ShowTalkbackLink(GetTalkbackLink());
  }
  return flags;
}

// Clears no bits itself; SetVisibleInputs makes the same pass and then clears the bits it acted
// on.
bool FWMediator::PollDevice() {
  int32_t flags = ActOnDriverFlags();
  return flags & (kFlagRefreshSoon | kFlagTalkbackSwitched);
}

void FWMediator::ReadMeters() {
  if (IsDeviceOffline()) return;
  // The destination comes from the last state applied, not from a new query.
  MeterRequest request{static_cast<uint32_t>(currentBus_),
                       static_cast<uint32_t>(snapshot_.BusDestination(currentBus_))};
  BusMeters meters{};
  try {
    CNSL_CALL(GetBusMeters, CurrentDeviceId(), ApiAddress(&request), ApiAddress(&meters));
  } catch (const CnslException&) {
    // A failed read leaves the meters as last shown.
    return;
  }
  const uint32_t* w = meters.words;
  if (busClient_) {
    busClient_->SetMasterMeters(w[BusMeters::kMasterLeft], w[BusMeters::kMasterRight]);
    busClient_->SetMasterClip(w[BusMeters::kClipLeft], w[BusMeters::kClipRight]);
  }
  // The second bound keeps i inside the input words of the meter buffer, whatever range is
  // visible.
  for (int32_t i = firstVisibleInput_; i < firstVisibleInput_ + visibleInputCount_ && i < kMixerInputs; ++i)
    if (ChannelClient* client = ClientOf(i)) client->SetMeter(w[i]);
}

bool FWMediator::ReadMixerState(uint32_t* status) {
  // Set first, so that a call which returns false, or throws for want of a device, leaves 0 here
  // and not an old status.
  if (status) *status = 0;
  // A value the user is moving is not set back by an older reading.
  if (holdOff_ && holdOff_->HoldOffActive()) return false;
  RequireDevice(__LINE__);
  if (IsDeviceOffline()) return false;
  MixerSnapshot fresh{};
  try {
    CNSL_CALL(GetMixerState, CurrentDeviceId(), ApiAddress(&fresh));
  } catch (const CnslException&) {
    return false;
  }
  if (status) *status = fresh.status;
  // A reading that is not in sync still counts as a successful read: the caller gets its status,
  // but snapshot_ and the strips stay as they were.
  if (!fresh.InSync()) return true;
  if (plugInHost_) plugInHost_->UpdateSurfaces(fresh);
  ApplyState(fresh);
  return true;
}

void FWMediator::ApplyState(const MixerSnapshot& fresh) {
  // Set by a change of bus or of the visible range, when the strips may show something other than
  // what snapshot_ describes, so every registered strip is told whether or not its values differ.
  const bool full = fullRefreshPending_;
  const int32_t bus = currentBus_;
  const uint32_t model = CurrentModelCode();

  for (int32_t i = 0; i < inputCount_; ++i) {
    ChannelClient* client = ClientOf(i);
    if (!client) continue;
    const MixerInputEntry& now = *fresh.Entry(bus, i);
    const MixerInputEntry& was = *snapshot_.Entry(bus, i);
    // One difference is enough to send the strip all its values again.
    if (!full && now.fader == was.fader && now.pan == was.pan && now.bits == was.bits &&
        fresh.TrimByte(i) == snapshot_.TrimByte(i))
      continue;
    client->SetFader(now.fader);
    client->SetMute(now.bits & MixerSnapshot::kMute);
    client->SetSolo(now.bits & MixerSnapshot::kSolo);
    client->SetPan(now.pan - kPanCentre);
    client->SetPhaseInvert(fresh.PhaseInverted(i));
    if (model != 4) client->SetTrim(TrimPositionOf(fresh, i), true);
  }

  // Here the trim comes from the preamp entries, and the reading itself marks which changed, so no
  // comparison with snapshot_ is made. A full refresh also sends unchanged trims, with false as
  // the second argument.
  if (model == 4) {
    for (int32_t i = 0; i < kPreampInputs; ++i) {
      ChannelClient* client = ClientOf(i);
      if (!client || !(full || fresh.PreampChanged(i))) continue;
      client->SetTrim(TrimPositionOf(fresh, i), fresh.PreampChanged(i));
      client->SetPad(fresh.PreampPad(i));
    }
  }

  // The exclusive or leaves the bits that differ: 0x105 against 0x101 leaves 0x004. Differences
  // outside kSwitchMask do not count.
  if (full || ((fresh.switches ^ snapshot_.switches) & MixerSnapshot::kSwitchMask)) {
    for (int32_t i = 0; i < kSwitchInputs; ++i) {
      if (ChannelClient* client = ClientOf(i)) {
        client->SetBoost(fresh.Boost(i));
        client->SetInputLevel(fresh.InputLevel(i));
      }
    }
    if (busClient_) busClient_->ShowIncludeComputerOutput(fresh.IncludesComputerOutput());
  }

  bool busChanged = false;
  if (busClient_) {
    busChanged = full || fresh.BusLevel(bus) != snapshot_.BusLevel(bus) || fresh.BusByte(bus) != snapshot_.BusByte(bus);
    if (busChanged) {
      // Part of a periodic read: a refused phones command must not stop the
      // state from applying (and come back as a box on every tick).
      try {
        FollowPhones(fresh.BusDestination(bus));
      } catch (const CnslException&) {
      }
    }
    if (bus < BusCount()) {
      bool soloed = false;
      for (int32_t i = 0; i < inputCount_ && !soloed; ++i) soloed = fresh.Soloed(bus, i);
      // The client is told only when the answer flips, not on each reading.
      if (soloed != soloActive_) {
        soloActive_ = soloed;
        busClient_->SetSoloActive(soloed);
      }
    }
  }

  fullRefreshPending_ = false;
  // Must follow all the comparisons above, which need the old state, and precede RefreshAll, so
  // that a client asking the model for values then gets the new ones.
  snapshot_ = fresh;
  if (busChanged) busClient_->RefreshAll();
}

void FWMediator::ReadTalkbackInputs() {
  if (IsDeviceOffline()) return;
  TalkbackInputs fresh{};
  try {
    CNSL_CALL(GetTalkbackInputs, CurrentDeviceId(), ApiAddress(&fresh));
  } catch (const CnslException&) {
    return;
  }
  // A change of either input tells every strip both marks, which also takes the mark off the strip
  // that had it.
  if (fresh.talkbackMic != talkbackInputs_.talkbackMic || fresh.listenbackMic != talkbackInputs_.listenbackMic) {
    for (int32_t i = 0; i < inputCount_; ++i) {
      if (ChannelClient* client = ClientOf(i)) {
        client->SetTalkbackMic(i == fresh.talkbackMic);
        client->SetListenbackMic(i == fresh.listenbackMic);
      }
    }
  }
  talkbackInputs_ = fresh;
}
