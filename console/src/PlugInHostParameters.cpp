// The requests plug-ins make: reading and changing mixer parameters.
#include <cstdio>
#include <cstring>

#include "CFString.h"
#include "DriverFlags.h"
#include "FWMediator.h"
#include "PlugInHost.h"
#include "Ticks.h"

using namespace DorvelPlugInApi;

namespace {

constexpr int64_t kFollowPause = 5;  // ticks
// Plug-ins see pan as 0 to twice the centre, while the model's ChangePan takes it as an offset
// around 0.
constexpr int32_t kPanMax = 2 * kPanCentre;

// Capability masks by input-section layout.
constexpr int32_t kCapabilities[] = {240, 252, 254, 252, 4346};

// These kinds have a value for each pair of bus and input, so a set needs a valid bus; the other
// input kinds ignore it.
bool IsBusWise(uint32_t kind) {
  return kind == kInputPan || kind == kInputSolo || kind == kInputMute || kind == kInputFader;
}

// Clears the whole field first, so no bytes of an earlier text stay behind the new one. A longer
// text is cut and still terminated.
void SetText(SurfaceParameter& p, const char* text) {
  std::memset(p.text, 0, sizeof p.text);
  std::snprintf(p.text, sizeof p.text, "%s", text);
}

}  // namespace

int32_t PlugInHost::Buses() const { return model_.BusCount(); }

// Sorts a channel into one of the layouts that index kCapabilities. The offline test comes first
// because the current device cannot be asked without an interface. For model code 4 the preamp
// test must precede the switch test, or a preamp channel below kSwitchInputs would count as layout
// 3.
int32_t PlugInHost::LayoutOf(int32_t channel) const {
  if (IsDeviceOffline()) return 0;
  const uint32_t model = model_.GetCurrentDevice().modelCode;
  if (model == 2 && channel < kSwitchInputs) return 1;
  if (model == 4 && channel < kPreampInputs) return 2;
  if (model == 4 && channel < kSwitchInputs) return 3;
  if (model == 7) return 4;
  return 0;
}

// Until the first UpdateSurfaces pass there is no previous state, so the model is asked directly.
// Afterwards plug-ins read the state that was last passed on, which matches their notifications.
const MixerSnapshot& PlugInHost::KnownState() const { return firstPass_ ? model_.Snapshot() : previousState_; }

// A plug-in is foreign code: nothing thrown here may unwind through it, and
// a call from a thread of its own would race the model.
bool PlugInHost::GetParameter(SurfaceParameter* parameter) {
  if (!parameter || !OnOwnThread()) return false;
  try {
    return Get(*parameter);
  } catch (...) {
    return false;
  }
}

bool PlugInHost::SetParameter(SurfaceParameter* parameter) {
  if (!parameter || !OnOwnThread()) return false;
  try {
    return Set(*parameter);
  } catch (...) {
    return false;
  }
}

bool PlugInHost::Get(SurfaceParameter& p) {
  if (p.scope == kScopeInput) return GetInput(p);
  if (p.scope == kScopeBus) return GetBus(p);
  return false;
}

bool PlugInHost::GetInput(SurfaceParameter& p) {
  const int32_t count = model_.InputCount();
  // Answered before the range checks, so a plug-in can ask for the count without filling in
  // channel or bus.
  if (p.kind == kInputCount) {
    p.value = count;
    return true;
  }
  // The bus is checked here for all remaining kinds, even those whose value does not depend on it.
  if (p.channel < 0 || p.channel >= count || p.bus < 0 || p.bus >= Buses()) return false;
  const uint32_t model = model_.GetCurrentDevice().modelCode;
  const int32_t layout = LayoutOf(p.channel);
  const MixerSnapshot& state = KnownState();
  // The state holds the first inputs only.
  const bool inState = MixerSnapshot::ValidInput(p.channel);
  const int32_t b = p.bus, i = p.channel;
  switch (p.kind) {
    case kInputCapabilities:
      p.value = kCapabilities[layout];
      return true;
    case kInputTrim:
      if ((model == 4 && i < kPreampInputs) || model == 7) {
        if (!inState) return false;
        p.value = model_.TrimPosition(i);
      }
      return true;
    case kInputBoost:
      if (layout != 1 && layout != 3) return false;
      p.value = state.Boost(i);
      return true;
    case kInputLevel:
      // One kind covers two controls: the level switch on layouts 1 and 3, the preamp pad on
      // layout 2. SetInput makes the same split.
      if (layout == 1 || layout == 3)
        p.value = state.InputLevel(i);
      else if (layout == 2)
        p.value = state.PreampPad(i);
      else
        return false;
      return true;
    case kInputPan:
    case kInputSolo:
    case kInputMute:
    case kInputFader:
      if (!inState) return false;
      // Solo reads as 2 or 0 and mute as 1 or 0, not as plain truth values. On a set, any nonzero
      // value means on.
      p.value = p.kind == kInputPan    ? state.PanByte(b, i)
                : p.kind == kInputSolo ? (state.Soloed(b, i) ? 2 : 0)
                : p.kind == kInputMute ? (state.Muted(b, i) ? 1 : 0)
                                       : static_cast<int32_t>(state.Fader(b, i));
      return true;
    case kInputNameDriver:
    case kInputNameLong:
    case kInputNameShort: {
      const int32_t style = p.kind == kInputNameDriver ? kChannelNameDriver
                            : p.kind == kInputNameLong ? kChannelNameLong
                                                       : kChannelNameShort;
      char name[kTextSize] = {};
      model_.GetChannelName(i, name, sizeof name, style);
      SetText(p, name);
      return true;
    }
    case kInputPhase:
      if (layout != 4 || !inState) return false;
      p.value = model_.IsPhaseInverted(i);
      return true;
    default:
      return false;
  }
}

bool PlugInHost::GetBus(SurfaceParameter& p) {
  // Like the input count, this needs no valid bus.
  if (p.kind == kBusCount) {
    p.value = Buses();
    return true;
  }
  if (p.bus < 0 || p.bus >= Buses()) return false;
  const MixerSnapshot& state = KnownState();
  switch (p.kind) {
    case kBusDestination:
      p.value = state.BusDestination(p.bus);
      return true;
    case kBusMute:
      // A muted bus reads as the kBusMute flag rather than 1; a set takes any nonzero value as
      // muted.
      p.value = state.BusMuted(p.bus) ? MixerSnapshot::kBusMute : 0;
      return true;
    case kBusLevel:
      p.value = static_cast<int32_t>(state.BusLevel(p.bus));
      return true;
    case kBusCaption: {
      HeldString bus(CFString::Create(""));
      HeldString destination(CFString::Create(""));
      model_.BusName(p.bus, bus.Handle());
      model_.DestinationName(state.BusDestination(p.bus), destination.Handle());
      char caption[kTextSize];
      // Joins the two names, for example "Main - Out 1", and cuts the result to the size of the
      // text field.
      std::snprintf(caption, sizeof caption, "%s - %s", bus.Get() ? bus.Get()->Text() : "",
                    destination.Get() ? destination.Get()->Text() : "");
      SetText(p, caption);
      return true;
    }
    case kBusInterfaceName:
      SetText(p, model_.GetCurrentDevice().name);
      return true;
    default:
      return false;
  }
}

// Input and bus requests go to the setters, and what follows is bookkeeping: note the commit,
// remember the answer, move the view. Requests of another scope return the answer of the last
// input or bus set.
bool PlugInHost::Set(SurfaceParameter& p) {
  if (p.scope == kScopeInput || p.scope == kScopeBus) {
    // The setters raise sent before they call the model, so if that call throws halfway the commit
    // still takes place.
    bool sent = false;
    bool answer = false;
    try {
      answer = p.scope == kScopeInput ? SetInput(p, &sent) : SetBus(p, &sent);
    } catch (...) {
      answer = false;
    }
    // What reached the interface is committed at the end of the idle pass,
    // whatever the answer.
    commitPending_ = commitPending_ || sent;
    lastSetResult_ = answer;
    FollowSurface(p, answer, sent);
    return answer;
  }
  // A plug-in may switch the visible bus only while the user lets the view follow surfaces.
  if (p.scope == kScopeHost && p.kind == kHostSelectBus && UIShouldFollowSurfaces()) model_.SelectBus(p.bus);
  return lastSetResult_;
}

// The comparison is unsigned, to match the model's input numbers; SetInput has already ruled out
// negative channels.
bool PlugInHost::IsMicInput(int32_t channel) {
  const uint32_t input = static_cast<uint32_t>(channel);
  return model_.GetTalkbackMicInput() == input || model_.GetListenbackMicInput() == input;
}

bool PlugInHost::SetInput(const SurfaceParameter& p, bool* sent) {
  const int32_t count = model_.InputCount();
  const int32_t i = p.channel;
  if (i < 0 || i >= count) return false;
  // Only a bus the interface has, and only values in the parameter's range.
  if (IsBusWise(p.kind) && (p.bus < 0 || p.bus >= Buses())) return false;
  // The modifiers are those last set through kBusModifiers. They hold for later sets until
  // replaced, so a surface sends them once when a key goes down and again when it is released.
  const int32_t mods = modifiers_;
  const int32_t layout = LayoutOf(i);
  const bool on = p.value != 0;
  switch (p.kind) {
    case kInputTrim:
      // Both ends of the knob range are allowed, and layouts without a trim refuse the request.
      if ((layout != 2 && layout != 4) || p.value < kTrimKnobMin || p.value > kTrimKnobMax) return false;
      *sent = true;
      if (mods & kModAllInputs) {
        for (int32_t each = 0; each < count; ++each) model_.SetTrim(each, p.value);
      } else {
        model_.SetTrim(i, p.value);
        // Inputs pair up as 0 and 1, 2 and 3, and so on: input 4 gives 5, and input 5 gives 4.
        // With an odd count the last input has no partner, which the test against count catches.
        const int32_t partner = i % 2 ? i - 1 : i + 1;
        if ((mods & kModPartner) && partner < count) model_.SetTrim(partner, p.value);
      }
      return false;  // the trim is committed apart from the other sets
    case kInputBoost:
      if (layout == 1 || layout == 3) {
        *sent = true;
        model_.ChangeBoost(i, on, mods, false);
      }
      // A layout without this switch still answers true but leaves *sent false, so no commit is
      // asked for. The level and phase cases work the same way.
      return true;
    case kInputLevel:
      if (layout == 1 || layout == 3) {
        *sent = true;
        model_.ChangeInputLevel(i, on, mods, false);
      } else if (layout == 2 && i < kPreampInputs) {
        *sent = true;
        model_.ChangePad(i, on, mods, false);
      }
      return true;
    case kInputPan:
      // With the range 0 to kPanMax checked first, the subtraction below gives -kPanCentre to
      // +kPanCentre, and the centre value gives 0.
      if (p.value < 0 || p.value > kPanMax) return false;
      *sent = true;
      // The microphones' pans go to every bus.
      model_.ChangePan(i, p.bus, p.value - kPanCentre, mods | (IsMicInput(i) ? kModAllBuses : 0), false);
      return true;
    case kInputSolo:
      *sent = true;
      model_.ChangeSolo(i, p.bus, on, mods, false);
      return true;
    case kInputMute:
      *sent = true;
      model_.ChangeMute(i, p.bus, on, mods, false);
      return true;
    case kInputFader:
      // The sign is tested before the cast, since a negative value would turn into a huge unsigned
      // one. Unity gain itself is allowed.
      if (p.value < 0 || static_cast<uint32_t>(p.value) > kUnityGain) return false;
      *sent = true;
      // As with pan, a talkback or listenback microphone's fader is set on all buses, whichever
      // bus was named.
      model_.ChangeFader(i, p.bus, static_cast<uint32_t>(p.value), mods | (IsMicInput(i) ? kModAllBuses : 0), false);
      return true;
    case kInputPhase:
      if (layout == 4) {
        *sent = true;
        model_.ChangePhaseInvert(i, on, mods, false);
      }
      return true;
    default:
      return false;
  }
}

bool PlugInHost::SetBus(const SurfaceParameter& p, bool* sent) {
  const int32_t buses = Buses();
  if (p.bus < 0 || p.bus >= buses) return false;
  const int32_t mods = modifiers_;
  const bool on = p.value != 0;
  switch (p.kind) {
    case kBusMute:
      *sent = true;
      // Covers either all buses or just the one named. With four buses and p.bus 2, b takes the
      // values 0 to 3 with the modifier and only 2 without it.
      for (int32_t b = (mods & kModAllBuses) ? 0 : p.bus; b < ((mods & kModAllBuses) ? buses : p.bus + 1); ++b)
        model_.SetBusMute(b, on);
      return true;
    case kBusLevel:
      if (p.value < 0 || static_cast<uint32_t>(p.value) > kUnityGain) return false;
      *sent = true;
      model_.ChangeBusLevelAt(p.bus, static_cast<uint32_t>(p.value), mods);
      return true;
    case kBusTalkback:
      *sent = true;
      // With the all-buses modifier the request toggles talkback and ignores the value; without it
      // the value decides. Listenback does the same.
      model_.SetTalkback((mods & kModAllBuses) ? !model_.GetTalkback() : on);
      return true;
    case kBusListenback:
      *sent = true;
      model_.SetListenback((mods & kModAllBuses) ? !model_.GetListenback() : on);
      return true;
    case kBusTalkbackLink:
      *sent = true;
      model_.SetTalkbackLink(on);
      return true;
    case kBusModifiers:
      // Only stored for later sets, so *sent stays false and no commit follows. The bus must still
      // be valid, as it is checked for all bus kinds above.
      modifiers_ = p.value;
      return true;
    default:
      return false;
  }
}

// The view follows only the first set after a pause, so a moving fader on a
// surface moves the view once.
void PlugInHost::FollowSurface(const SurfaceParameter& p, bool answer, bool sent) {
  const int64_t now = Ticks();
  // The stamp must lie strictly before now. After a set at tick 100 it is 105, so a set at 103
  // does not move the view and pushes the stamp to 108; the view can follow again from tick 109.
  if (answer && followStamp_ < now && UIShouldFollowSurfaces()) {
    try {
      if (p.scope == kScopeBus) {
        model_.SelectBus(p.bus);
      } else {
        const bool validBus = p.bus >= 0 && p.bus < Buses();
        // The view goes to the named bus if the kind belongs to a bus, or for a level request that
        // sent nothing but names a valid bus. Otherwise the channel is focused on the bus already
        // shown.
        const bool ownBus = IsBusWise(p.kind) || (p.kind == kInputLevel && !sent && validBus);
        model_.FocusChannel(p.channel, ownBus ? p.bus : model_.CurrentBus());
      }
    } catch (...) {
      // The view stays where it is.
    }
  }
  // Renewed by every set, refused ones included, so the pause counts from the last request and not
  // from the last move of the view.
  followStamp_ = now + kFollowPause;
}
