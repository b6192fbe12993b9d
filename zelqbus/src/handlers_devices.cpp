// Interfaces: ids, presence, enable, strings, options, optical modes, audio
// channels, monitor input, main-outs volume and the bus they are on.
#include "command_table.h"

namespace zelqbus {

namespace {

constexpr uint32_t kChannelKindInput = 1;

Status Refuse() { return Status::Error(Code::kBadParameter, file::kDevices); }

// Names by index until the list ends: the text and 1, then 0 without an error.
void ListName(BusCommand& c, const BufferRef& text, Status found, const std::string& name) {
  if (!found.ok()) return;
  c.Text(text, name);
  c.Answer(1);
}

// Looks the channel up among the inputs or outputs. For an unknown id it records the refusal
// itself and returns null, so callers just do nothing. An owner is passed by those who need the
// interface behind the channel.
const AudioChannel* Channel(BusCommand& c, uint32_t id, bool output, SimDevice** owner = nullptr) {
  const AudioChannel* channel = c.machine.Devices().FindChannel(id, output, owner);
  if (!channel) c.Check(Refuse());
  return channel;
}

uint32_t ChannelIdAt(BusCommand& c, uint32_t index, bool output) {
  auto channels = c.machine.Devices().Channels(output);
  // An index past the end gives 0 without an error. With 8 channels, indexes 0 to 7 give ids and 8
  // gives 0.
  return index < channels.size() ? channels[index].second->id : 0;
}

void SetOptical(BusCommand& c, uint64_t device, bool output, uint32_t mode, uint32_t token) {
  SimDevice* d = c.Reachable(device);
  // The token is checked after the interface has been found and before anything is read or set, so
  // a refused token leaves the mode alone.
  if (!d || !c.Check(c.machine.Token().Check(token))) return;
  uint32_t before = 0;
  d->OpticalMode(output, &before);
  // The old mode was read beforehand because it is gone once the new one is set. Setting mode 1
  // where it is already 1 succeeds but tells nobody; a real change is announced along with the
  // session that made it.
  if (c.Check(d->SetOpticalMode(output, mode)) && mode != before) c.machine.Changed(kNotifyDeviceChanged, c.session);
}

}  // namespace

void AddDeviceCommands(CommandTable& t) {
  using Op = ApiOpcode;
  t.On<Op::GetDeviceId>([](BusCommand& c, const ApiArgBlock::GetDeviceId& a) {
    SimDevice* d = c.machine.Devices().At(a.index);
    // An index with no interface writes an id of 0 and isn't an error.
    c.Value(a.out, d ? d->Id() : 0);
  });
  t.On<Op::IsDeviceEnabled>([](BusCommand& c, const ApiArgBlock::IsDeviceEnabled& a) {
    if (SimDevice* d = c.Device(a.device)) c.Answer(d->Enabled());
  });
  t.On<Op::SetDeviceEnabled>([](BusCommand& c, const ApiArgBlock::SetDeviceEnabled& a) {
    // The token isn't checked here, unlike in SetOptical. It goes to the machine together with the
    // session, and the machine's status decides the outcome. Forgetting an interface works the
    // same way.
    c.Check(c.machine.SetDeviceEnabled(a.device, a.enable, a.token, c.session));
  });
  t.On<Op::ForgetDevice>([](BusCommand& c, const ApiArgBlock::ForgetDevice& a) {
    c.Check(c.machine.ForgetDevice(a.device, a.token, c.session));
  });
  t.On<Op::IsDevicePresent>([](BusCommand& c, const ApiArgBlock::IsDevicePresent& a) {
    if (SimDevice* d = c.Device(a.device)) c.Answer(d->Present());
  });
  t.On<Op::IsDeviceReady>([](BusCommand& c, const ApiArgBlock::IsDeviceReady& a) {
    if (SimDevice* d = c.Device(a.device)) c.Answer(d->Ready());
  });
  t.On<Op::GetDeviceString>([](BusCommand& c, const ApiArgBlock::GetDeviceString& a) {
    SimDevice* d = c.Device(a.device);
    if (!d) return;
    const DeviceDescription& desc = d->Description();
    // The order of this array is the meaning of a.which: 0 is the name, 1 the firmware and 2 the
    // hardware. The bound below follows the array's size, so a string added at the end becomes
    // index 3 without further change.
    const std::string* texts[] = {&desc.name, &desc.firmware, &desc.hardware};
    if (a.which >= std::size(texts)) return c.Fail(Code::kBadParameter, file::kDevices);
    c.Text(a.text, *texts[a.which]);
  });
  t.On<Op::GetDeviceOptionName>([](BusCommand& c, const ApiArgBlock::GetDeviceOptionName& a) {
    std::string name;
    // The name is filled in by one argument and passed as another. This works in whatever order
    // they are evaluated because ListName takes the name by reference; taken by value, it could be
    // copied while still empty.
    if (SimDevice* d = c.Reachable(a.device)) ListName(c, a.text, d->OptionName(a.option, &name), name);
  });
  t.On<Op::GetDeviceOptionValueName>([](BusCommand& c, const ApiArgBlock::GetDeviceOptionValueName& a) {
    std::string name;
    if (SimDevice* d = c.Reachable(a.device)) ListName(c, a.text, d->OptionValueName(a.option, a.value, &name), name);
  });
  t.On<Op::GetDeviceOption>([](BusCommand& c, const ApiArgBlock::GetDeviceOption& a) {
    uint32_t value = 0;
    // The value is answered just when the read succeeded, so the initial 0 is never sent for an
    // option that was refused.
    if (SimDevice* d = c.Reachable(a.device); d && c.Check(d->Option(a.option, &value))) c.Answer(value);
  });
  t.On<Op::SetDeviceOption>([](BusCommand& c, const ApiArgBlock::SetDeviceOption& a) {
    SimDevice* d = c.Reachable(a.device);
    uint32_t before = 0;
    // Reading the option first does two jobs: a bad option is refused before anything is written,
    // and the old value is kept for deciding whether there is a change to announce.
    if (!d || !c.Check(d->Option(a.option, &before))) return;
    if (c.Check(d->SetOption(a.option, a.value)) && a.value != before)
      c.machine.Changed(kNotifyDeviceChanged, c.session);
  });
  t.On<Op::IsSampleRateSupported>([](BusCommand& c, const ApiArgBlock::IsSampleRateSupported& a) {
    // Two conditions must hold: the machine knows the rate and this interface supports it.
    if (SimDevice* d = c.Device(a.device)) c.Answer(c.machine.Rates().KnownRate(a.rate) && d->SupportsRate(a.rate));
  });
  t.On<Op::GetOpticalInputModeName>([](BusCommand& c, const ApiArgBlock::GetOpticalInputModeName& a) {
    std::string name;
    // The flag picks the port's direction: false for the input, true for the output, here and in
    // the other optical calls.
    if (SimDevice* d = c.Reachable(a.device)) ListName(c, a.text, d->OpticalModeName(false, a.index, &name), name);
  });
  t.On<Op::GetOpticalOutputModeName>([](BusCommand& c, const ApiArgBlock::GetOpticalOutputModeName& a) {
    std::string name;
    if (SimDevice* d = c.Reachable(a.device)) ListName(c, a.text, d->OpticalModeName(true, a.index, &name), name);
  });
  // Every program refreshes the optical modes of any model; one without an
  // optical port answers 0.
  t.On<Op::GetOpticalInputMode>([](BusCommand& c, const ApiArgBlock::GetOpticalInputMode& a) {
    uint32_t mode = 0;
    // The status is tested with ok() and not passed to Check, so a failed read isn't recorded as
    // the command's error.
    if (SimDevice* d = c.Reachable(a.device); d && d->OpticalMode(false, &mode).ok()) c.Answer(mode);
  });
  t.On<Op::GetOpticalOutputMode>([](BusCommand& c, const ApiArgBlock::GetOpticalOutputMode& a) {
    uint32_t mode = 0;
    if (SimDevice* d = c.Reachable(a.device); d && d->OpticalMode(true, &mode).ok()) c.Answer(mode);
  });
  t.On<Op::SetOpticalInputMode>([](BusCommand& c, const ApiArgBlock::SetOpticalInputMode& a) {
    SetOptical(c, a.device, false, a.mode, a.token);
  });
  t.On<Op::SetOpticalOutputMode>([](BusCommand& c, const ApiArgBlock::SetOpticalOutputMode& a) {
    SetOptical(c, a.device, true, a.mode, a.token);
  });

  t.On<Op::GetInputCount>([](BusCommand& c, const ApiArgBlock::GetInputCount&) {
    // The count is taken from the same list ChannelIdAt indexes, so indexes from 0 up to the count
    // less one have an id.
    c.Answer(static_cast<uint32_t>(c.machine.Devices().Channels(false).size()));
  });
  t.On<Op::GetInputId>(
      [](BusCommand& c, const ApiArgBlock::GetInputId& a) { c.Answer(ChannelIdAt(c, a.index, false)); });
  t.On<Op::GetInputName>([](BusCommand& c, const ApiArgBlock::GetInputName& a) {
    // The text is the name of the channel's group, not one of its own. The group's size and the
    // channel's number come from separate calls.
    if (const AudioChannel* ch = Channel(c, a.id, false)) c.Text(a.text, ch->group);
  });
  t.On<Op::GetInputGroupSize>([](BusCommand& c, const ApiArgBlock::GetInputGroupSize& a) {
    if (const AudioChannel* ch = Channel(c, a.id, false)) c.Answer(ch->groupSize);
  });
  t.On<Op::GetInputDevice>([](BusCommand& c, const ApiArgBlock::GetInputDevice& a) {
    SimDevice* owner = nullptr;
    // The owner is read after Channel has returned a channel; for an unknown id it isn't touched.
    if (Channel(c, a.id, false, &owner)) c.Value(a.out, owner->Id());
  });
  t.On<Op::GetOutputCount>([](BusCommand& c, const ApiArgBlock::GetOutputCount&) {
    c.Answer(static_cast<uint32_t>(c.machine.Devices().Channels(true).size()));
  });
  t.On<Op::GetOutputId>(
      [](BusCommand& c, const ApiArgBlock::GetOutputId& a) { c.Answer(ChannelIdAt(c, a.index, true)); });
  t.On<Op::GetOutputName>([](BusCommand& c, const ApiArgBlock::GetOutputName& a) {
    if (const AudioChannel* ch = Channel(c, a.id, true)) c.Text(a.text, ch->group);
  });
  t.On<Op::GetOutputGroupSize>([](BusCommand& c, const ApiArgBlock::GetOutputGroupSize& a) {
    if (const AudioChannel* ch = Channel(c, a.id, true)) c.Answer(ch->groupSize);
  });
  t.On<Op::GetOutputDevice>([](BusCommand& c, const ApiArgBlock::GetOutputDevice& a) {
    SimDevice* owner = nullptr;
    if (Channel(c, a.id, true, &owner)) c.Value(a.out, owner->Id());
  });
  t.On<Op::GetChannelNumber>([](BusCommand& c, const ApiArgBlock::GetChannelNumber& a) {
    // Kind 1 searches the inputs and whatever else the outputs, so a kind of 0 or 2 is treated as
    // an output.
    if (const AudioChannel* ch = Channel(c, a.id, a.kind != kChannelKindInput)) c.Answer(ch->number);
  });

  t.On<Op::IsMonitorCapable>([](BusCommand& c, const ApiArgBlock::IsMonitorCapable& a) {
    if (const AudioChannel* ch = Channel(c, a.id, false)) c.Answer(ch->monitorCapable);
  });
  t.On<Op::SetMonitorInput>([](BusCommand& c, const ApiArgBlock::SetMonitorInput& a) {
    SimDevice* d = c.Reachable(a.device);
    if (!d) return;
    // A copy, not a reference, so it still holds the old state after the setting below has gone
    // through.
    MonitorInput before = d->Monitor();
    // Compares the stored state before and after, not the request with the state, so a request
    // that leaves things as they were announces nothing.
    if (c.Check(d->SetMonitorInput(a.first, a.second, a.enable)) && !(d->Monitor() == before))
      c.machine.Changed(kNotifyDeviceChanged, c.session);
  });
  t.On<Op::GetMonitorInput>([](BusCommand& c, const ApiArgBlock::GetMonitorInput& a) {
    SimDevice* d = c.Reachable(a.device);
    if (!d) return;
    // The pair and its switch go out as three separate words, in the same form in which
    // SetMonitorInput takes them.
    c.Word(a.first, d->Monitor().first);
    c.Word(a.second, d->Monitor().second);
    c.Word(a.enabled, d->Monitor().enabled);
  });

  t.On<Op::HasBusBandwidth>([](BusCommand& c, const ApiArgBlock::HasBusBandwidth& a) {
    if (SimDevice* d = c.Device(a.device)) c.Answer(d->Description().busBandwidth);
  });
  t.On<Op::GetMainOutsVolume>([](BusCommand& c, const ApiArgBlock::GetMainOutsVolume& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->MainOutsVolume());
  });
  t.On<Op::SetMainOutsVolume>([](BusCommand& c, const ApiArgBlock::SetMainOutsVolume& a) {
    SimDevice* d = c.Reachable(a.device);
    if (!d) return;
    uint32_t before = d->MainOutsVolume();
    // The volume is an index, compared with the one read before. Repeating the current index
    // succeeds without a notification.
    if (c.Check(d->SetMainOutsVolume(a.index)) && a.index != before) c.machine.Changed(kNotifyDeviceChanged, c.session);
  });
  t.On<Op::IsAdatTypeI>([](BusCommand& c, const ApiArgBlock::IsAdatTypeI& a) {
    if (SimDevice* d = c.Device(a.device)) c.Answer(d->Description().adatTypeI);
  });
}

}  // namespace zelqbus
