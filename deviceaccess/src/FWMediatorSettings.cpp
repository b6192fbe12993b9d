// Console settings files: the body written from the last state applied, and
// read back into the interface.
#include "ConsoleSettingsBody.h"
#include "DriverFlags.h"
#include "FWMediator.h"

void FWMediator::SaveSettings(CStream& stream) {
  // Checked before anything is written, so a failed save leaves no half body.
  RequireDevice(__LINE__);
  ConsoleSettingsBody body;
  for (int32_t i = 0; i < kSwitchInputs; ++i) {
    body.boost[i] = static_cast<int32_t>(snapshot_.switches & (1u << i));
    body.inputLevel[i] = static_cast<int32_t>(snapshot_.switches & (0x100u << i));
  }
  for (int32_t b = 0; b < kMixerBuses; ++b) {
    ConsoleSettingsBody::Bus& bus = body.buses[b];
    bus.name = buses_[b].Name();
    bus.word = buses_[b].value;
    bus.mute = snapshot_.BusMuted(b);
    bus.level = static_cast<int32_t>(snapshot_.BusLevel(b));
    for (int32_t i = 0; i < kMixerInputs; ++i)
      bus.inputs[i] = {snapshot_.Soloed(b, i), snapshot_.Muted(b, i), static_cast<int32_t>(snapshot_.Fader(b, i)),
                       snapshot_.Pan(b, i)};
  }
  body.model = static_cast<int32_t>(CurrentModelCode());
  for (int32_t i = 0; i < kPreampInputs; ++i) body.preamps[i] = {snapshot_.PreampPad(i), TrimPositionOf(snapshot_, i)};
  body.Write(stream);
}

// Every input on every bus is sent, whether or not this interface has it:
// a file saved on one model loads onto another. Levels and pans are brought
// into range, since the file is outside input.
void FWMediator::LoadSettings(CStream& stream, int32_t format, int32_t extras) {
  ConsoleSettingsBody body;
  if (format == 1 && body.ReadMixer(stream)) {
    for (int32_t i = 0; i < kSwitchInputs; ++i) {
      SetInputBoost(i, body.boost[i] != 0, false);
      SetInputLevelSwitch(i, body.inputLevel[i] != 0, false);
    }
    for (int32_t b = 0; b < kMixerBuses; ++b) {
      const ConsoleSettingsBody::Bus& bus = body.buses[b];
      buses_[b].SetName(bus.name.c_str());
      buses_[b].value = bus.word;
      SetBusMute(b, bus.mute != 0);
      SetBusLevel(b, ClampGain(bus.level));
      for (int32_t i = 0; i < kMixerInputs; ++i) {
        const ConsoleSettingsBody::Input& input = bus.inputs[i];
        SetInputSolo(i, b, input.solo != 0, false);
        SetInputMute(i, b, input.mute != 0, false);
        SetInputFader(i, b, ClampGain(input.fader), false);
        SetInputPan(i, b, ClampPan(input.pan), false);
      }
    }
    if (extras != 0 && body.ReadPreamps(stream)) {
      for (int32_t i = 0; i < kPreampInputs; ++i) {
        SetInputPad(i, body.preamps[i].pad != 0);
        SetTrim(i, body.preamps[i].trim);
      }
    }
  }
  CommitMixer();
  if (busClient_) busClient_->RefreshAll();
  SetDriverFlags(kFlagRefreshSoon);
}
