// The model's construction, its view of the inputs and buses, and queries.
#include "FWMediator.h"

#include <algorithm>
#include <cmath>

#include "DriverFlags.h"

FWMediator::FWMediator(NoDeviceClient* noDevice, HoldOffClient* holdOff)
    : FWCoreDevice(kFeatureMixer, noDevice), holdOff_(holdOff) {
  talkbackInputs_.talkbackMic = talkbackInputs_.listenbackMic = -1;  // never reported: the first read tells all
  if (holdOff_) holdOff_->HoldOffRestart();
  ReadCounts();
}

FWMediator::~FWMediator() = default;

void FWMediator::SetChannelClient(int32_t input, ChannelClient* client) {
  if (input >= 0 && input < kChannelClientSlots) channelClients_[input] = client;
}

// A strip registered afresh may show another input than before: the next
// talkback read tells every strip its marks again, or a strip would keep the
// mark (and the all-bus fader) of the input it showed before a scroll.
void FWMediator::ClearChannelClients() {
  std::fill(std::begin(channelClients_), std::end(channelClients_), nullptr);
  talkbackInputs_.talkbackMic = talkbackInputs_.listenbackMic = -1;
}

// The snapshot and the meter buffer hold 20 inputs: a larger count from the
// driver would reach past them.
void FWMediator::ReadCounts() {
  inputCount_ = std::clamp(GetMixInputCount(), 0, kMixerInputs);
  destinationCount_ = GetMixDestinationCount();
}

void FWMediator::RequireDevice(int32_t line) const {
  if (DeviceCount() == 0) throw CnslError(ZELQ_SOURCE_FILE, line, kCnslNoDevice);
}

void FWMediator::SetVisibleInputs(int32_t first, int32_t count) {
  int32_t handled = ActOnDriverFlags();
  first = std::max(first, 0);
  count = std::max(count, 0);
  if (!(handled & (kFlagRefreshSoon | kFlagTalkbackSwitched)) && first == firstVisibleInput_ &&
      count == visibleInputCount_)
    return;
  // Only what was acted on: a bit the worker sets meanwhile waits for the next poll.
  ClearDriverFlags(handled);
  fullRefreshPending_ = true;
  firstVisibleInput_ = first;
  visibleInputCount_ = std::min(count, inputCount_);
  if (first + count >= inputCount_) firstVisibleInput_ = inputCount_ < count ? 0 : inputCount_ - count;
  if (busClient_) busClient_->SetInputRange(firstVisibleInput_, visibleInputCount_, inputCount_);
  ReadMeters();
}

void FWMediator::SelectBus(int32_t bus) {
  if (bus < 0 || bus >= BusCount()) return;
  currentBus_ = bus;
  fullRefreshPending_ = true;
  FollowPhones(snapshot_.BusDestination(bus));
}

void FWMediator::FocusChannel(int32_t channel, int32_t bus) {
  if (bus != currentBus_) SelectBus(bus);
  if (channel < firstVisibleInput_ || channel >= firstVisibleInput_ + visibleInputCount_)
    SetVisibleInputs(channel, visibleInputCount_);
}

// Phones that follow the mix hear the current bus's destination; a disabled
// bus sends them to destination 1.
void FWMediator::FollowPhones(int32_t destination) {
  if (phonesFollowActiveMix_) SetPhonesAssignment(destination == 0 ? 1 : destination);
}

void FWMediator::BusName(int32_t bus, CFString*& handle) const {
  if (bus < 0 || bus >= kMixerBuses) return;
  CFString::Assign(handle, buses_[bus].Name());
}

void FWMediator::SetBusName(int32_t bus, const char* name) {
  if (bus >= 0 && bus < kMixerBuses) buses_[bus].SetName(name);
}

void FWMediator::NameOf(int32_t input, CFString*& handle, int32_t style) {
  if (input < 0 || input >= inputCount_) {
    CFString::Assign(handle, "None");
    return;
  }
  char text[32];
  GetChannelName(input, text, sizeof text, style);
  CFString::Assign(handle, text);
}

void FWMediator::InputName(int32_t input, CFString*& handle) { NameOf(input, handle, kChannelNameDriver); }

void FWMediator::InputLongName(int32_t input, CFString*& handle) { NameOf(input, handle, kChannelNameLong); }

void FWMediator::DestinationName(int32_t index, CFString*& handle) {
  if (index < 0 || index >= destinationCount_) {
    CFString::Assign(handle, "None");
    return;
  }
  if (IsDeviceOffline()) return;
  if (index == 0) {
    CFString::Assign(handle, "Disabled");
    return;
  }
  DestinationRecord record{};
  if (GetMixDestinationName(static_cast<uint32_t>(index - 1), &record)) CFString::Assign(handle, record.name);
}

bool FWMediator::IsPhaseInverted(int32_t input) const {
  RequireDevice(__LINE__);
  return snapshot_.PhaseInverted(input);
}

int32_t FWMediator::TrimPosition(int32_t input) const {
  RequireDevice(__LINE__);
  return TrimPositionOf(snapshot_, input);
}

// Decibels 0..R onto the knob's 64..255, rounded to the nearest position.
int32_t FWMediator::TrimPositionOf(const MixerSnapshot& state, int32_t input) const {
  const bool preamp = CurrentModelCode() == 4;
  const double range = TrimRange(CurrentModelCode(), input);
  if (range <= 0) return kTrimKnobMin;
  const double trim = std::clamp<double>(preamp ? state.PreampTrim(input) : state.Trim(input), 0, range);
  const double step = range / 191;
  const double offset = range - 255 * step;
  const double position = std::clamp((trim - offset) / step, double{kTrimKnobMin}, double{kTrimKnobMax});
  return static_cast<int32_t>(position + 0.5);
}
