// The mixer's commands of FWCoreDevice.
#include <algorithm>
#include <cstring>

#include "ApiRequests.h"
#include "DriverFlags.h"
#include "DriverText.h"
#include "I_FWCoreIO.h"

namespace {

// Name buffers of the mixer inputs and destinations: 32 UTF-16 characters,
// of which the driver is given 32 bytes.
constexpr size_t kShortNameUnits = 32;
// Counted in bytes, so the driver can fill 16 of the 32 units. The other 16 stay zero from
// initialisation and end the text.
constexpr uint32_t kShortNameCapacity = 32;
// Preset names: read through 64 characters (128 bytes); saved from 32
// characters, all of whose bytes the driver is given so that a name of 31
// characters arrives whole and terminated.
constexpr size_t kPresetReadUnits = 64;
constexpr size_t kPresetSaveUnits = 32;

// An input and, when asked, its stereo partner.
struct Inputs {
  // The partner is stored even when not asked for; count is what keeps the loops from reaching it.
  int32_t list[2];
  int count;
  const int32_t* begin() const { return list; }
  const int32_t* end() const { return list + count; }
};
// Flipping the lowest bit pairs 0 with 1, 2 with 3 and so on, from either side: input 5 gives 4,
// and 4 gives 5.
Inputs WithPartner(int32_t input, bool partner) { return Inputs{{input, input ^ 1}, partner ? 2 : 1}; }

uint32_t U(int32_t value) { return static_cast<uint32_t>(value); }

// The capacity is in bytes, not characters. The reference holds just the buffer's address, so the
// buffer must outlive the command.
BufferRef TextRef(char16_t* buffer, uint32_t capacity) { return BufferRef{capacity, ApiAddress(buffer)}; }

}  // namespace

// Prepares the pending changes, then applies them. A commit skipped because of deferCommits_ is
// not remembered here, so whoever defers must commit once the deferral ends.
void FWCoreDevice::CommitMixer() {
  if (IsDeviceOffline() || deferCommits_) return;
  CNSL_CALL(PrepareMixerChanges, CurrentDeviceId());
  CNSL_CALL(ApplyMixerChanges, CurrentDeviceId());
}

uint32_t FWCoreDevice::HasDeviceFeature(uint32_t feature) {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(HasDeviceFeature, CurrentDeviceId(), feature);
}

void FWCoreDevice::LoadDevicePreset(uint32_t preset) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(LoadDevicePreset, CurrentDeviceId(), preset);
}

// The name is cut to kPresetNameSize even if the caller's buffer is larger. Offline the result is
// 0 and the buffer is left untouched.
uint32_t FWCoreDevice::GetDevicePresetName(uint32_t preset, char* name, size_t size) {
  if (IsDeviceOffline()) return 0;
  char16_t text[kPresetReadUnits] = {};
  BufferRef ref = TextRef(text, sizeof text);
  uint32_t answer = CNSL_CALL(GetDevicePresetName, CurrentDeviceId(), preset, &ref);
  NarrowDriverText(text, kPresetReadUnits, name, std::min(size, kPresetNameSize));
  return answer;
}

void FWCoreDevice::SaveDevicePreset(uint32_t preset, const char* name) {
  if (IsDeviceOffline()) return;
  char16_t text[kPresetSaveUnits] = {};
  // A null name is saved as an empty one.
  WidenToDriverText(name ? name : "", text, kPresetSaveUnits);
  BufferRef ref = TextRef(text, sizeof text);
  CNSL_CALL(SaveDevicePreset, CurrentDeviceId(), preset, &ref);
}

// Reloads the cached device values. SetPhonesAssignment compares against phonesAssignment_, so a
// stale value there could make it drop a needed change. Only the phones query checks the offline
// state; the other three go straight to the driver, so the sample rate here has no 44100 fallback.
int32_t FWCoreDevice::RefreshDeviceInfo() {
  phonesAssignment_ = GetPhonesAssignment();
  opticalInputMode_ = static_cast<int32_t>(CNSL_CALL(GetOpticalInputMode, CurrentDeviceId()));
  opticalOutputMode_ = static_cast<int32_t>(CNSL_CALL(GetOpticalOutputMode, CurrentDeviceId()));
  sampleRate_ = static_cast<int32_t>(CNSL_CALL(GetSampleRate));
  return sampleRate_;
}

// One more than the driver counts: an answer of 4 gives 5. The offline result of 1 matches a
// driver count of zero.
int32_t FWCoreDevice::GetMixDestinationCount() {
  if (IsDeviceOffline()) return 1;
  return static_cast<int32_t>(CNSL_CALL(GetMixDestinationCount, CurrentDeviceId())) + 1;
}

// Passed on without the extra one that GetMixDestinationCount adds.
int32_t FWCoreDevice::GetMixInputCount() {
  if (IsDeviceOffline()) return 1;
  return static_cast<int32_t>(CNSL_CALL(GetMixInputCount, CurrentDeviceId()));
}

// Empties the text before the offline check, so a caller with a valid buffer gets a terminated
// string in every case. An input the driver does not name also leaves it empty.
void FWCoreDevice::GetChannelName(int32_t input, char* text, size_t size, int32_t style) {
  if (!text || size == 0) return;
  text[0] = 0;
  if (IsDeviceOffline()) return;
  char driverName[kShortNameUnits];
  if (!ReadInputName(input, driverName)) return;
  FormatChannelName(driverName, input, CurrentModelCode(), style, text, size);
}

// Reads the driver's name for an input and returns whether it has one. Within a name batch each
// answer is kept per device and input, so asking again costs no driver call.
bool FWCoreDevice::ReadInputName(int32_t input, char (&text)[kDriverNameBytes]) {
  // The cached text and the caller's array are copied whole, so the sizes must agree.
  static_assert(kDriverNameBytes == kShortNameUnits);
  const uint64_t device = CurrentDeviceId();
  if (nameBatchDepth_ > 0)
    for (const DriverName& known : batchNames_)
      if (known.device == device && known.input == input) {
        std::memcpy(text, known.text, sizeof text);
        // Unnamed inputs are remembered too, with an empty text, and are not asked for again
        // during the batch.
        return known.named;
      }
  char16_t name[kShortNameUnits] = {};
  BufferRef ref = TextRef(name, kShortNameCapacity);
  const bool named = CNSL_CALL(GetMixInputName, device, U(input), &ref) != 0;
  text[0] = 0;
  if (named) NarrowDriverText(name, kShortNameUnits, text, sizeof text);
  if (nameBatchDepth_ > 0) {
    DriverName& known = batchNames_.emplace_back(DriverName{device, input, named, {}});
    std::memcpy(known.text, text, sizeof text);
  }
  return named;
}

// The driver's answer serves as both the destination number and the success flag. The record is
// filled even when the answer is 0, so callers must check the result; a null record just tests for
// existence.
bool FWCoreDevice::GetMixDestinationName(uint32_t index, DestinationRecord* record) {
  if (IsDeviceOffline()) return false;
  char16_t name[kShortNameUnits] = {};
  BufferRef ref = TextRef(name, kShortNameCapacity);
  uint32_t answer = CNSL_CALL(GetMixDestinationName, CurrentDeviceId(), index, &ref);
  if (record) {
    record->number = static_cast<int32_t>(answer);
    NarrowDriverText(name, kShortNameUnits, record->name, sizeof record->name);
  }
  return answer != 0;
}

// Answers 1 offline and 0 when the device lacks the phones feature. During a name batch the first
// answer is reused, but just for the same device, so a switch of device asks again.
int32_t FWCoreDevice::GetPhonesAssignment() {
  if (IsDeviceOffline()) return 1;
  const uint64_t device = CurrentDeviceId();
  if (nameBatchDepth_ > 0 && batchPhones_ && batchPhones_->device == device) return batchPhones_->destination;
  const int32_t destination =
      HasDeviceFeature(kFeaturePhones) ? static_cast<int32_t>(CNSL_CALL(GetPhonesAssignment, device)) : 0;
  if (nameBatchDepth_ > 0) batchPhones_ = PhonesRead{device, destination};
  return destination;
}

// A destination equal to the cached one sends nothing. Without the phones feature only the cached
// value changes, and GetPhonesAssignment keeps answering 0.
void FWCoreDevice::SetPhonesAssignment(int32_t destination) {
  if (IsDeviceOffline() || destination == phonesAssignment_) return;
  batchPhones_.reset();  // the driver's answer from now on
  if (HasDeviceFeature(kFeaturePhones)) CNSL_CALL(SetPhonesAssignment, CurrentDeviceId(), U(destination));
  // Only once the driver has it: a failed send is retried by the next call.
  phonesAssignment_ = destination;
}

// The driver takes the bus before the input, the reverse of this method's parameters: input 5 on
// bus 2 with partner sends (2, 5), then (2, 4). Nothing is committed here; that is left to the
// caller, as in the other setters that take a partner.
void FWCoreDevice::SetInputSolo(int32_t input, int32_t bus, uint8_t on, bool partner) {
  if (IsDeviceOffline()) return;
  for (int32_t in : WithPartner(input, partner)) CNSL_CALL(SetInputSolo, CurrentDeviceId(), U(bus), U(in), on);
}

void FWCoreDevice::SetInputMute(int32_t input, int32_t bus, uint8_t on, bool partner) {
  if (IsDeviceOffline()) return;
  for (int32_t in : WithPartner(input, partner)) CNSL_CALL(SetInputMute, CurrentDeviceId(), U(bus), U(in), on);
}

void FWCoreDevice::SetInputBoost(int32_t input, uint8_t on, bool partner) {
  if (IsDeviceOffline()) return;
  for (int32_t in : WithPartner(input, partner)) CNSL_CALL(SetInputBoost, CurrentDeviceId(), U(in), on);
}

void FWCoreDevice::SetInputLevelSwitch(int32_t input, uint8_t on, bool partner) {
  if (IsDeviceOffline()) return;
  for (int32_t in : WithPartner(input, partner)) CNSL_CALL(SetInputLevelSwitch, CurrentDeviceId(), U(in), on);
}

// Limited to inputs 0 to 3 of model 4, the same ones TrimRange gives a span of 53; other calls are
// ignored.
void FWCoreDevice::SetInputPad(int32_t input, uint8_t on) {
  if (IsDeviceOffline() || CurrentModelCode() != 4 || input < 0 || input >= 4) return;
  CNSL_CALL(SetInputPad, CurrentDeviceId(), U(input), on);
  CommitMixer();
}

// Model 7 alone accepts this. The input itself is not range-checked here.
void FWCoreDevice::SetInputPhaseInvert(int32_t input, uint8_t on) {
  if (IsDeviceOffline() || CurrentModelCode() != 7) return;
  CNSL_CALL(SetInputPhaseInvert, CurrentDeviceId(), U(input), on);
  CommitMixer();
}

void FWCoreDevice::SetTrim(int32_t input, int32_t knobPosition) {
  if (IsDeviceOffline()) return;
  // Converts the knob position to whole decibels, clamping positions beyond the knob's ends. On
  // model 7, input 8 at the top position sends 12.
  uint32_t decibels = TrimDecibels(CurrentModelCode(), input, knobPosition);
  // Model 4 takes its trim through a separate preamp command.
  if (CurrentModelCode() == 4)
    CNSL_CALL(SetPreampTrim, CurrentDeviceId(), U(input), decibels);
  else
    CNSL_CALL(SetInputTrim, CurrentDeviceId(), U(input), decibels);
  CommitMixer();
}

// Applies directly instead of calling CommitMixer, so no prepare step is sent and deferCommits_
// has no say.
void FWCoreDevice::SetIncludeComputerOutput(uint8_t on) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetIncludeComputerOutput, CurrentDeviceId(), on);
  // The switch takes effect only when applied, whatever defers the commits.
  CNSL_CALL(ApplyMixerChanges, CurrentDeviceId());
}

void FWCoreDevice::SetInputFader(int32_t input, int32_t bus, uint32_t level, bool partner) {
  if (IsDeviceOffline()) return;
  for (int32_t in : WithPartner(input, partner)) CNSL_CALL(SetInputFader, CurrentDeviceId(), U(bus), U(in), level);
}

void FWCoreDevice::SetInputPan(int32_t input, int32_t bus, int32_t pan, bool partner) {
  if (IsDeviceOffline()) return;
  // The driver's pan is centred on 64, so a pan of 20 sends 84 here and 44 for the partner.
  // Unsigned wrap-around keeps negative pans right: -20 sends 44 and 84. The range is not checked.
  CNSL_CALL(SetInputPan, CurrentDeviceId(), U(bus), U(input), U(pan) + 64u);
  // The partner mirrors the pan.
  if (partner) CNSL_CALL(SetInputPan, CurrentDeviceId(), U(bus), U(input ^ 1), 64u - U(pan));
}

void FWCoreDevice::SetBusMute(int32_t bus, uint8_t on) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetBusMute, CurrentDeviceId(), U(bus), on);
}

void FWCoreDevice::SetBusLevel(int32_t bus, uint32_t level) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetBusLevel, CurrentDeviceId(), U(bus), level);
}

// The talkback and listenback commands from here on are sent without asking for the offline state,
// unlike the mixer setters above.
bool FWCoreDevice::GetTalkback() { return CNSL_CALL(GetTalkback, CurrentDeviceId()) != 0; }
bool FWCoreDevice::GetListenback() { return CNSL_CALL(GetListenback, CurrentDeviceId()) != 0; }
bool FWCoreDevice::GetTalkbackLink() { return CNSL_CALL(GetTalkbackLink, CurrentDeviceId()) != 0; }

// The level is sent at once, but the commit after it is skipped while offline or while commits are
// deferred.
void FWCoreDevice::SetTalkbackDim(uint32_t level) {
  CNSL_CALL(SetTalkbackDim, CurrentDeviceId(), level);
  CommitMixer();
}

void FWCoreDevice::SetListenbackDim(uint32_t level) {
  CNSL_CALL(SetListenbackDim, CurrentDeviceId(), level);
  CommitMixer();
}

uint32_t FWCoreDevice::GetTalkbackDim() { return CNSL_CALL(GetTalkbackDim, CurrentDeviceId()); }
uint32_t FWCoreDevice::GetListenbackDim() { return CNSL_CALL(GetListenbackDim, CurrentDeviceId()); }

// Selecting a microphone input also needs the commit, so under deferral the final CommitMixer
// covers it too.
void FWCoreDevice::SetTalkbackMicInput(uint32_t input) {
  CNSL_CALL(SetTalkbackMicInput, CurrentDeviceId(), input);
  CommitMixer();
}

void FWCoreDevice::SetListenbackMicInput(uint32_t input) {
  CNSL_CALL(SetListenbackMicInput, CurrentDeviceId(), input);
  CommitMixer();
}

uint32_t FWCoreDevice::GetTalkbackMicInput() { return CNSL_CALL(GetTalkbackMicInput, CurrentDeviceId()); }
uint32_t FWCoreDevice::GetListenbackMicInput() { return CNSL_CALL(GetListenbackMicInput, CurrentDeviceId()); }

// The talkback states tell the next poll of the model to re-read all three.
void FWCoreDevice::SetTalkback(bool on) {
  // The flag is raised after the command, so that a poll reacting to it reads the new state and
  // not the old one. The same order holds in the two setters below.
  CNSL_CALL(SetTalkback, CurrentDeviceId(), on ? 1u : 0u);
  SetDriverFlags(kFlagTalkbackSwitched);
}

void FWCoreDevice::SetListenback(bool on) {
  CNSL_CALL(SetListenback, CurrentDeviceId(), on ? 1u : 0u);
  SetDriverFlags(kFlagTalkbackSwitched);
}

void FWCoreDevice::SetTalkbackLink(bool on) {
  CNSL_CALL(SetTalkbackLink, CurrentDeviceId(), on ? 1u : 0u);
  SetDriverFlags(kFlagTalkbackSwitched);
}
