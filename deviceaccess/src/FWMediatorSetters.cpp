// The model's setters: a gesture fanned out over inputs (Shift), the stereo
// partner (Ctrl) and buses (space bar), echoed to the strips, then one
// commit. The wrappers send nothing while offline, so the strips still
// follow the user then.
#include "ApiRequests.h"
#include "DriverFlags.h"
#include "FWMediator.h"

int32_t FWMediator::FirstBus(int32_t bus, int32_t modifiers) const { return modifiers & kModAllBuses ? 0 : bus; }

// One past the last bus: bus 3 alone gives the range 3 to 4, while kModAllBuses gives 0 to
// BusCount().
int32_t FWMediator::EndBus(int32_t bus, int32_t modifiers) const {
  return modifiers & kModAllBuses ? BusCount() : bus + 1;
}

// send(input, partner) for the input or, with Shift, every input (the
// partner bit then has no effect); tell(client, input) for each strip reached.
template <class Send, class Tell>
void FWMediator::FanOut(int32_t input, int32_t modifiers, bool notify, Send send, Tell tell) {
  if (modifiers & kModAllInputs) {
    for (int32_t j = 0; j < inputCount_; ++j) {
      send(j, false);
      if (notify)
        if (ChannelClient* client = ClientOf(j)) tell(*client, j);
    }
    return;
  }
  // The partner is the other input of an even and odd pair, found by flipping the lowest bit: 4
  // goes with 5, and 5 with 4.
  const bool partner = modifiers & kModPartner;
  send(input, partner);
  if (notify) {
    if (ChannelClient* client = ClientOf(input)) tell(*client, input);
    if (partner)
      if (ChannelClient* client = ClientOf(input ^ 1)) tell(*client, input ^ 1);
  }
}

// With notify false the change is sent, but no strip is told and nothing is committed; the commit
// is then left to the caller. The other setters that take notify work the same way.
void FWMediator::ChangeSolo(int32_t input, int32_t bus, bool on, int32_t modifiers, bool notify) {
  FanOut(
      input, modifiers, notify,
      [&](int32_t j, bool partner) {
        for (int32_t k = FirstBus(bus, modifiers); k < EndBus(bus, modifiers); ++k) SetInputSolo(j, k, on, partner);
      },
      [&](ChannelClient& client, int32_t) { client.SetSolo(on); });
  if (notify) CommitMixer();
}

void FWMediator::ChangeMute(int32_t input, int32_t bus, bool on, int32_t modifiers, bool notify) {
  FanOut(
      input, modifiers, notify,
      [&](int32_t j, bool partner) {
        for (int32_t k = FirstBus(bus, modifiers); k < EndBus(bus, modifiers); ++k) SetInputMute(j, k, on, partner);
      },
      [&](ChannelClient& client, int32_t) { client.SetMute(on); });
  // An input unmuted on a muted bus is meant to be heard: unmute each bus the
  // change reached that is muted.
  bool busUnmuted = false;
  if (!on) {
    for (int32_t k = FirstBus(bus, modifiers); k < EndBus(bus, modifiers); ++k) {
      // Judged by the last state applied, so buses that were already open there get no command.
      if (snapshot_.BusMuted(k)) {
        SetBusMute(k, 0);
        busUnmuted = true;
      }
    }
  }
  if (notify) {
    CommitMixer();
    // FanOut has told the strips only about their own mute, so the bus display needs a refresh of
    // its own to show that the bus was opened.
    if (busUnmuted && busClient_) busClient_->RefreshAll();
  }
}

void FWMediator::ChangeFader(int32_t input, int32_t bus, uint32_t level, int32_t modifiers, bool notify) {
  // Clamped before the fan-out, so the strips show the same level that is sent.
  level = ClampGain(level);
  FanOut(
      input, modifiers, notify,
      [&](int32_t j, bool partner) {
        for (int32_t k = FirstBus(bus, modifiers); k < EndBus(bus, modifiers); ++k) SetInputFader(j, k, level, partner);
      },
      [&](ChannelClient& client, int32_t) { client.SetFader(level); });
  if (notify) CommitMixer();
}

void FWMediator::ChangePan(int32_t input, int32_t bus, int32_t pan, int32_t modifiers, bool notify) {
  pan = ClampPan(pan);
  // Shift and Ctrl together: the inputs on the edited input's side get pan,
  // the others the mirror.
  const bool mirrorOthers = (modifiers & kModAllInputs) && (modifiers & kModPartner);
  // Example for input 2 and pan 30: Ctrl alone shows 30 on strip 2 and -30 on strip 3; Shift alone
  // gives 30 everywhere; both together give 30 to even inputs and -30 to odd ones. Without Shift,
  // only the partner's strip reaches the -pan case, because send is called for the input itself.
  auto panOf = [&](int32_t j) {
    if (modifiers & kModAllInputs) return mirrorOthers && ((j ^ input) & 1) ? -pan : pan;
    return j == input ? pan : -pan;
  };
  FanOut(
      input, modifiers, notify,
      [&](int32_t j, bool partner) {
        for (int32_t k = FirstBus(bus, modifiers); k < EndBus(bus, modifiers); ++k)
          SetInputPan(j, k, panOf(j), partner);
      },
      [&](ChannelClient& client, int32_t j) { client.SetPan(panOf(j)); });
  if (notify) CommitMixer();
}

void FWMediator::ChangeBoost(int32_t input, bool on, int32_t modifiers, bool notify) {
  FanOut(
      input, modifiers, notify, [&](int32_t j, bool partner) { SetInputBoost(j, on, partner); },
      [&](ChannelClient& client, int32_t) { client.SetBoost(on); });
  if (notify) CommitMixer();
}

void FWMediator::ChangeInputLevel(int32_t input, bool on, int32_t modifiers, bool notify) {
  FanOut(
      input, modifiers, notify, [&](int32_t j, bool partner) { SetInputLevelSwitch(j, on, partner); },
      [&](ChannelClient& client, int32_t) { client.SetInputLevel(on); });
  if (notify) CommitMixer();
}

void FWMediator::ChangePad(int32_t input, bool on, int32_t modifiers, bool notify) {
  FanOut(
      input, modifiers, notify,
      [&](int32_t j, bool partner) {
        // SetInputPad takes no partner argument, unlike the solo, mute and fader calls, so the
        // partner needs a command of its own. The same goes for phase invert below.
        SetInputPad(j, on);
        if (partner) SetInputPad(j ^ 1, on);
      },
      [&](ChannelClient& client, int32_t) { client.SetPad(on); });
  if (notify) CommitMixer();
}

void FWMediator::ChangePhaseInvert(int32_t input, bool on, int32_t modifiers, bool notify) {
  FanOut(
      input, modifiers, notify,
      [&](int32_t j, bool partner) {
        SetInputPhaseInvert(j, on);
        if (partner) SetInputPhaseInvert(j ^ 1, on);
      },
      [&](ChannelClient& client, int32_t) { client.SetPhaseInvert(on); });
  if (notify) CommitMixer();
}

// The argument is the reverse of what SetBusMute takes: true sends 0.
void FWMediator::ChangeBusMute(bool unmuted, int32_t modifiers) {
  for (int32_t k = FirstBus(currentBus_, modifiers); k < EndBus(currentBus_, modifiers); ++k)
    SetBusMute(k, unmuted ? 0 : 1);
  CommitMixer();
}

void FWMediator::ChangeBusLevel(uint32_t level, int32_t modifiers) {
  ChangeBusLevelAt(currentBus_, level, modifiers);
  CommitMixer();
}

// Does not commit: ChangeBusLevel does so after it, and a direct caller has to commit as well.
void FWMediator::ChangeBusLevelAt(int32_t bus, uint32_t level, int32_t modifiers) {
  level = ClampGain(level);
  for (int32_t k = FirstBus(bus, modifiers); k < EndBus(bus, modifiers); ++k) SetBusLevel(k, level);
}

void FWMediator::AssignBusDestination(int32_t destination) {
  // These commands go out directly and not through the wrappers that hold back while offline, so
  // the check is made here.
  if (!IsDeviceOffline()) {
    const uint64_t device = CurrentDeviceId();
    // A destination other than 0 belongs to one bus at a time, so its holders are set to 0 first.
    // If bus 2 has destination 5 and bus 0 is given 5, bus 2 gets 0 and then bus 0 gets 5.
    // Destination 0 means disabled and may be shared.
    if (destination != 0) {
      for (int32_t k = 0; k < BusCount(); ++k)
        if (snapshot_.BusDestination(k) == destination) CNSL_CALL(SetBusDestination, device, uint32_t(k), 0u);
    }
    CNSL_CALL(SetBusDestination, device, uint32_t(currentBus_), uint32_t(destination));
  }
  // Passed on directly, because snapshot_ keeps the old destination until a later reading is
  // applied.
  FollowPhones(destination);
  CommitMixer();
}

void FWMediator::CopyBusSettings() {
  const int32_t bus = currentBus_;
  copiedBusLevel_ = snapshot_.BusLevel(bus);
  copiedBusMute_ = snapshot_.BusMuted(bus);
  // Also marks that a copy exists, and keeps the paste to the inputs copied even if inputCount_
  // changes in between.
  copiedInputCount_ = inputCount_;
  for (int32_t i = 0; i < inputCount_; ++i)
    copiedInputs_[i] = {snapshot_.Muted(bus, i), snapshot_.Soloed(bus, i), snapshot_.Pan(bus, i),
                        snapshot_.Fader(bus, i)};
}

// Pastes onto the bus selected now, which may differ from the one copied. Nothing is sent if no
// inputs were copied.
void FWMediator::PasteBusSettings() {
  if (copiedInputCount_ == 0) return;
  const int32_t bus = currentBus_;
  SetBusMute(bus, copiedBusMute_);
  SetBusLevel(bus, copiedBusLevel_);
  for (int32_t i = 0; i < copiedInputCount_; ++i) {
    const CopiedInput& input = copiedInputs_[i];
    SetInputSolo(i, bus, input.solo, false);
    SetInputMute(i, bus, input.mute, false);
    SetInputFader(i, bus, input.fader, false);
    SetInputPan(i, bus, input.pan, false);
  }
  CommitMixer();
  if (busClient_) busClient_->RefreshAll();
  // The strips were not told of the pasted values. This bit makes the next SetVisibleInputs ask
  // for a full refresh, which brings them up to date.
  SetDriverFlags(kFlagRefreshSoon);
}

void FWMediator::RenameBus() {
  std::string edited;
  // A prompt that returns false or an empty name keeps the old name. The name is stored in buses_
  // only; no command is sent for it here.
  if (renamePrompt_ && renamePrompt_->EditBusName(buses_[currentBus_].Name(), &edited) && !edited.empty())
    buses_[currentBus_].SetName(edited.c_str());
  if (busClient_) busClient_->RefreshAll();
}
