// FWMediator: the console's model of the interface's hardware mixer, between
// the widgets and the bus driver. A gesture becomes driver commands, fanned
// out over inputs and buses by the modifier word, and is echoed to the
// widgets; the console's idle tick polls the driver's mixer state, meters
// and talkback inputs, and the model pushes to its clients only what changed.
//
// The driver keeps the true mixer state: the model keeps the last state it
// applied, the bus names, the visible input range and a copy buffer. Every
// call runs on the UI thread. Setters let CnslException pass at the first
// failing command; the periodic reads skip a failing update silently.
#pragma once
#include <cstdint>

#include "BusData.h"
#include "I_FWCoreIO.h"
#include "MixerClients.h"
#include "MixerSnapshot.h"

class CStream;

// A setter's modifier word.
enum MixerModifiers : int32_t {
  kModAllInputs = 0x1,  // Shift
  kModPartner = 0x2,    // Ctrl: the stereo partner (input ^ 1) too
  kModAllBuses = 0x4,   // space bar held
};

class FWMediator : public FWCoreDevice {
 public:
  static constexpr int32_t kChannelClientSlots = 30;

  // Takes the first interface offering the mixer (or fails as FWCoreDevice
  // does), restarts the hold-off, so the first state read waits, and reads
  // the input and destination counts. Without a hold-off every read goes.
  explicit FWMediator(NoDeviceClient* noDevice = nullptr, HoldOffClient* holdOff = nullptr);
  ~FWMediator() override;

  // --- Clients (registered and cleared by the console; never freed here) ---

  void SetBusClient(BusClient* client) { busClient_ = client; }
  // The strip showing input (0..29); null for none.
  void SetChannelClient(int32_t input, ChannelClient* client);
  // Also forgets the talkback inputs told, so the next read tells them again.
  void ClearChannelClients();
  // The strip registered for input, or null (also outside 0..29).
  ChannelClient* RegisteredChannelClient(int32_t input) const { return ClientOf(input); }
  void SetPlugInHost(PlugInHostClient* host) { plugInHost_ = host; }
  void SetRenameBusPrompt(RenameBusPrompt* prompt) { renamePrompt_ = prompt; }

  // --- Periodic work, in this order on each idle tick ---

  // Acts on DriverFlags: re-reads the cached device values, reloads the
  // device (0x04) or the talkback states (0x200). True when it did either.
  bool PollDevice();
  // The current bus's meters to the master section and the visible strips.
  void ReadMeters();
  // Reads and applies the mixer state unless the mouse hold-off is active or
  // the device is offline. True when a state was read; *status gets its
  // status word (0 when none was read). An out-of-sync state is not applied.
  // CnslError code 1 when the device list is empty.
  bool ReadMixerState(uint32_t* status);
  // Tells the strips which inputs are the talkback and listenback mics.
  void ReadTalkbackInputs();

  // --- View ---

  // The console's strips now show count inputs from first (adjusted so the
  // range ends at the last input). Also acts on DriverFlags as the poll does.
  void SetVisibleInputs(int32_t first, int32_t count);
  // Makes a bus current (ignored at or above the bus count).
  void SelectBus(int32_t bus);
  // Makes the bus current and scrolls the channel into view.
  void FocusChannel(int32_t channel, int32_t bus);

  // --- Setters: notify updates the clients and commits (the UI); the
  // plug-in host passes false and commits once itself ---

  void ChangeSolo(int32_t input, int32_t bus, bool on, int32_t modifiers, bool notify);
  // Unmuting an input on a muted bus unmutes the bus too.
  void ChangeMute(int32_t input, int32_t bus, bool on, int32_t modifiers, bool notify);
  void ChangeFader(int32_t input, int32_t bus, uint32_t level, int32_t modifiers, bool notify);
  // pan -64..64; the partner gets the mirrored pan.
  void ChangePan(int32_t input, int32_t bus, int32_t pan, int32_t modifiers, bool notify);
  void ChangeBoost(int32_t input, bool on, int32_t modifiers, bool notify);
  void ChangeInputLevel(int32_t input, bool on, int32_t modifiers, bool notify);
  // Sent on model 4, inputs 0-3 only; the clients follow in any case.
  void ChangePad(int32_t input, bool on, int32_t modifiers, bool notify);
  // Sent on model 7 only; the clients follow in any case.
  void ChangePhaseInvert(int32_t input, bool on, int32_t modifiers, bool notify);

  // --- Bus operations (the current bus, or every bus with kModAllBuses) ---

  void ChangeBusMute(bool unmuted, int32_t modifiers);
  void ChangeBusLevel(uint32_t level, int32_t modifiers);
  // No commit: the plug-in host commits.
  void ChangeBusLevelAt(int32_t bus, uint32_t level, int32_t modifiers);
  // Gives the destination to the current bus, taking it from any bus that
  // has it (0 disables the bus).
  void AssignBusDestination(int32_t destination);
  // Copies the current bus's level, mute and inputs from the last state.
  void CopyBusSettings();
  // Sends the copied settings to the current bus; nothing when none copied.
  void PasteBusSettings();
  // Asks the rename prompt for the current bus's new name; an empty one
  // keeps the old name.
  void RenameBus();

  // --- Queries ---

  // Replaces the handle's string with a copy of the bus's name.
  void BusName(int32_t bus, CFString*& handle) const;
  void SetBusName(int32_t bus, const char* name);
  // The input's name (driver style / long style), "None" past the inputs.
  void InputName(int32_t input, CFString*& handle);
  void InputLongName(int32_t input, CFString*& handle);
  // "None" past the destinations; online "Disabled" for 0 and the driver's
  // name for the others; offline the handle stays.
  void DestinationName(int32_t index, CFString*& handle);
  // From the last state; CnslError code 1 when the device list is empty.
  bool IsPhaseInverted(int32_t input) const;
  // The input's trim from the last state as a knob position 64..255;
  // CnslError code 1 when the device list is empty.
  int32_t TrimPosition(int32_t input) const;
  // The same from a state the model has not applied (yet).
  int32_t TrimPositionIn(const MixerSnapshot& state, int32_t input) const { return TrimPositionOf(state, input); }

  // --- Console settings files (the body after the caller's header) ---

  // Writes the body from the last state; CnslError code 1 (nothing written)
  // when the device list is empty.
  void SaveSettings(CStream& stream);
  // Reads the body (format 1 only; the preamp block only with extras) and
  // sends it to the interface; a body cut short applies nothing of the part
  // it ends in. Then commits, refreshes the console and asks for a re-read.
  void LoadSettings(CStream& stream, int32_t format, int32_t extras);

  // --- State ---

  const MixerSnapshot& Snapshot() const { return snapshot_; }
  int32_t CurrentBus() const { return currentBus_; }
  int32_t InputCount() const { return inputCount_; }
  int32_t DestinationCount() const { return destinationCount_; }
  int32_t FirstVisibleInput() const { return firstVisibleInput_; }
  int32_t VisibleInputCount() const { return visibleInputCount_; }
  bool PhonesFollowActiveMix() const { return phonesFollowActiveMix_; }
  void SetPhonesFollowActiveMix(bool follow) { phonesFollowActiveMix_ = follow; }
  bool FullRefreshPending() const { return fullRefreshPending_; }
  // The next applied state read pushes every value.
  void RequestFullRefresh() { fullRefreshPending_ = true; }
  int32_t CopiedInputCount() const { return copiedInputCount_; }

 private:
  struct CopiedInput {
    uint8_t mute = 0;
    uint8_t solo = 0;
    int32_t pan = 0;
    uint32_t fader = 0;
  };

  ChannelClient* ClientOf(int32_t input) const {
    return input >= 0 && input < kChannelClientSlots ? channelClients_[input] : nullptr;
  }
  void ReadCounts();
  // Re-reads the device's values, reloads it or shows the talkback states
  // as DriverFlags asks; the bits acted on.
  int32_t ActOnDriverFlags();
  // The buses a bus-wise change reaches: the given one, or all.
  int32_t FirstBus(int32_t bus, int32_t modifiers) const;
  int32_t EndBus(int32_t bus, int32_t modifiers) const;
  void FollowPhones(int32_t destination);
  void NameOf(int32_t input, CFString*& handle, int32_t style);
  int32_t TrimPositionOf(const MixerSnapshot& state, int32_t input) const;
  void RequireDevice(int32_t line) const;
  void ApplyState(const MixerSnapshot& fresh);
  // A change to the input (and partner) or every input, told to the strips.
  template <class Send, class Tell>
  void FanOut(int32_t input, int32_t modifiers, bool notify, Send send, Tell tell);

  MixerSnapshot snapshot_{};
  TalkbackInputs talkbackInputs_{};
  BusClient* busClient_ = nullptr;
  ChannelClient* channelClients_[kChannelClientSlots] = {};
  int32_t firstVisibleInput_ = 0;
  int32_t visibleInputCount_ = 0;
  int32_t currentBus_ = 0;
  int32_t inputCount_ = 0;
  int32_t destinationCount_ = 0;
  BusData buses_[kMixerBuses] = {BusData(0), BusData(1), BusData(2), BusData(3)};
  int32_t copiedInputCount_ = 0;
  CopiedInput copiedInputs_[kMixerInputs];
  uint32_t copiedBusLevel_ = 0;
  uint8_t copiedBusMute_ = 0;
  bool phonesFollowActiveMix_ = false;
  bool soloActive_ = false;
  bool fullRefreshPending_ = true;
  PlugInHostClient* plugInHost_ = nullptr;
  RenameBusPrompt* renamePrompt_ = nullptr;
  HoldOffClient* holdOff_ = nullptr;
};
