// The DSP mixer: counts and names, phones, presets, setters and the change
// bracket, mixer state, meters, talkback and listenback.
#include <cstddef>

#include "MixerSnapshot.h"
#include "command_table.h"
#include "zelq/text.h"

namespace zelqbus {

namespace {

#pragma pack(push, 1)
// The talkback block: the two microphone inputs, then the driver's own
// report of them.
struct TalkbackBlock {
  // Packed to one byte, the seven 32-bit fields take 28 bytes and the 76 unused ones bring the
  // block to 104.
  int32_t talkbackMic;
  int32_t listenbackMic;
  uint32_t talkbackLevel;
  uint32_t listenbackLevel;
  uint32_t states;  // kTalkbackOnBit, kListenbackOnBit, kLinkBit
  uint32_t talkbackDim;
  uint32_t listenbackDim;
  uint8_t unused[76];
};
#pragma pack(pop)
// The block is copied out as raw bytes, so its size and offsets are a contract with the programs.
// Inserting or reordering a field breaks the build here instead of shifting what they read.
static_assert(sizeof(TalkbackBlock) == 104 && offsetof(TalkbackBlock, talkbackLevel) == 8);
// The programs read the two microphones and leave the rest.
static_assert(sizeof(TalkbackBlock) == sizeof(::TalkbackInputs) &&
              offsetof(TalkbackBlock, listenbackMic) == offsetof(::TalkbackInputs, listenbackMic));
// Separate bits that are or-ed into states: talkback on with the link set reads 1 + 4 = 5, all
// three read 7.
constexpr uint32_t kTalkbackOnBit = 1, kListenbackOnBit = 2, kLinkBit = 4;

// A text read from a program is a name; nothing longer is kept.
constexpr size_t kNameBytesRead = 2 * (kPresetNameMax + 1);

// Runs a mixer setter on a reachable interface; the change waits for Apply.
template <class Setter>
void Stage(BusCommand& c, uint64_t device, Setter set) {
  // A null device skips the setter. Otherwise the setter's status goes through Check, and a
  // refusal reaches the caller. No session is notified from here, because ApplyMixerChanges does
  // that once for the whole bracket.
  if (SimDevice* d = c.Reachable(device)) c.Check(set(d->Mixer()));
}

// Runs a talkback change; the other sessions are told when it changed.
template <class Change>
void Talk(BusCommand& c, uint64_t device, Change change) {
  // The change gets the device's own Talkback by reference and acts at once; unlike Stage there is
  // no Apply to wait for.
  SimDevice* d = c.Reachable(device);
  if (!d) return;
  // This must be a copy, not a reference: the change works on the same object, and a reference
  // would compare equal to itself afterwards.
  Talkback before = d->Talk();
  // Check runs first, so a refused change notifies nobody. A change that is accepted but sets what
  // was already set compares equal and is silent too.
  if (c.Check(change(d->Talk())) && !(d->Talk() == before)) c.machine.Changed(kNotifyTalkbackChanged, c.session);
}

}  // namespace

// Registers one handler for each mixer opcode. The handlers capture nothing and take all they need
// from the command and its typed argument block. Device handlers go through Reachable first and do
// nothing more when it gives null. Queries reply with Answer, Text or Bytes, mixer setters go
// through Stage, and talkback setters through Talk.
void AddMixerCommands(CommandTable& t) {
  using Op = ApiOpcode;
  t.On<Op::GetMixInputCount>([](BusCommand& c, const ApiArgBlock::GetMixInputCount& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->Mixer().Limits().inputCount);
  });
  t.On<Op::GetMixInputName>([](BusCommand& c, const ApiArgBlock::GetMixInputName& a) {
    SimDevice* d = c.Reachable(a.device);
    // The null test comes first, so the limit is read only from a real device. The bound then
    // guards the index into mixInputNames; with 8 inputs, input 7 is named and input 8 returns
    // with no text and no answer.
    if (!d || a.input >= d->Mixer().Limits().inputCount) return;
    c.Text(a.text, d->Description().mixInputNames[a.input]);
    c.Answer(1);
  });
  t.On<Op::GetMixDestinationCount>([](BusCommand& c, const ApiArgBlock::GetMixDestinationCount& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->Mixer().Limits().destinationCount);
  });
  // The answer is the destination's number, index + 1; 0 ends the list.
  t.On<Op::GetMixDestinationName>([](BusCommand& c, const ApiArgBlock::GetMixDestinationName& a) {
    SimDevice* d = c.Reachable(a.device);
    // An index at or past the count leaves without an answer, which is how a program walking the
    // list finds its end.
    if (!d || a.index >= d->Mixer().Limits().destinationCount) return;
    c.Text(a.text, d->Description().model.destinations[a.index]);
    // Index 0 answers 1, so the first destination can't be mistaken for the end of the list.
    c.Answer(a.index + 1);
  });
  t.On<Op::GetPhonesAssignment>([](BusCommand& c, const ApiArgBlock::GetPhonesAssignment& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->PhonesAssignment());
  });
  t.On<Op::SetPhonesAssignment>([](BusCommand& c, const ApiArgBlock::SetPhonesAssignment& a) {
    SimDevice* d = c.Reachable(a.device);
    if (!d) return;
    // Read before the setter runs, since afterwards the old assignment is gone.
    uint32_t before = d->PhonesAssignment();
    if (c.Check(d->SetPhonesAssignment(a.destination)) && a.destination != before)
      c.machine.Changed(kNotifyDeviceChanged, c.session);
  });

  t.On<Op::LoadDevicePreset>([](BusCommand& c, const ApiArgBlock::LoadDevicePreset& a) {
    SimDevice* d = c.Reachable(a.device);
    // Recall fills this local copy, so a preset that can't be recalled leaves the mixer as it was.
    MixerSettings mix;
    if (!d || !c.Check(d->Presets().Recall(a.preset, &mix))) return;
    // Loads the whole mix directly, outside the Prepare and Apply bracket. The notification that
    // follows is sent even if the preset equals the mix it replaces.
    d->Mixer().Load(mix);
    c.machine.Changed(kNotifyPresetLoaded, c.session);
  });
  t.On<Op::GetDevicePresetName>([](BusCommand& c, const ApiArgBlock::GetDevicePresetName& a) {
    SimDevice* d = c.Reachable(a.device);
    std::u16string name;
    // The status is only tested, not passed to Check, so a preset without a name ends with no
    // answer instead of a reported failure.
    if (!d || !d->Presets().Name(a.preset, &name).ok()) return;
    c.Text16(a.text, name);
    // Presets count from 0 here, and the answer is one higher so that preset 0 gives a nonzero 1.
    c.Answer(a.preset + 1);
  });
  t.On<Op::SaveDevicePreset>([](BusCommand& c, const ApiArgBlock::SaveDevicePreset& a) {
    SimDevice* d = c.Reachable(a.device);
    std::u16string name;
    // Nothing is stored unless the name could be read from the caller, at most kNameBytesRead
    // bytes of it.
    if (!d || !c.ReadText(a.name, kNameBytesRead, &name)) return;
    // Set before Store, so the name is there for the log even when the preset is refused. It is
    // converted because the name arrives as UTF-16.
    c.loggedText = zelq::Utf8FromUtf16(name);
    // The mix saved is the one Running gives, under the name just read.
    c.Check(d->Presets().Store(a.preset, name, d->Mixer().Running()));
  });

  t.On<Op::PrepareMixerChanges>([](BusCommand& c, const ApiArgBlock::PrepareMixerChanges& a) {
    // Opens the change bracket: setters sent through Stage follow, and ApplyMixerChanges closes
    // it. Nobody is notified yet.
    if (SimDevice* d = c.Reachable(a.device)) d->Mixer().Prepare();
  });
  t.On<Op::ApplyMixerChanges>([](BusCommand& c, const ApiArgBlock::ApplyMixerChanges& a) {
    SimDevice* d = c.Reachable(a.device);
    // Apply's result decides the notification, so the other sessions hear of a bracket once,
    // however many setters it held, and not at all when Apply returns false.
    if (d && d->Mixer().Apply()) c.machine.Changed(kNotifyMixerChanged, c.session);
  });
  t.On<Op::SetInputSolo>([](BusCommand& c, const ApiArgBlock::SetInputSolo& a) {
    // The lambda holds the arguments by reference, which works because Stage calls it before
    // returning. Solo, mute, fader and pan name both a bus and an input.
    Stage(c, a.device, [&](DspMixer& m) { return m.SetSolo(a.bus, a.input, a.on); });
  });
  t.On<Op::SetInputMute>([](BusCommand& c, const ApiArgBlock::SetInputMute& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetMute(a.bus, a.input, a.on); });
  });
  t.On<Op::SetInputBoost>([](BusCommand& c, const ApiArgBlock::SetInputBoost& a) {
    // No bus is passed: boost, level switch, pad, the trims and phase invert are set for the input
    // alone.
    Stage(c, a.device, [&](DspMixer& m) { return m.SetBoost(a.input, a.on); });
  });
  t.On<Op::SetInputLevelSwitch>([](BusCommand& c, const ApiArgBlock::SetInputLevelSwitch& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetLevelSwitch(a.input, a.on); });
  });
  t.On<Op::SetInputFader>([](BusCommand& c, const ApiArgBlock::SetInputFader& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetFader(a.bus, a.input, a.level); });
  });
  t.On<Op::SetInputPan>([](BusCommand& c, const ApiArgBlock::SetInputPan& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetPan(a.bus, a.input, a.pan); });
  });
  t.On<Op::SetInputPad>([](BusCommand& c, const ApiArgBlock::SetInputPad& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetPad(a.input, a.on); });
  });
  t.On<Op::SetPreampTrim>([](BusCommand& c, const ApiArgBlock::SetPreampTrim& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetPreampTrim(a.input, a.trim); });
  });
  t.On<Op::SetInputTrim>([](BusCommand& c, const ApiArgBlock::SetInputTrim& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetInputTrim(a.input, a.trim); });
  });
  t.On<Op::SetInputPhaseInvert>([](BusCommand& c, const ApiArgBlock::SetInputPhaseInvert& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetPhaseInvert(a.input, a.on); });
  });
  t.On<Op::SetBusMute>([](BusCommand& c, const ApiArgBlock::SetBusMute& a) {
    // The bus setters name no input, and SetIncludeComputerOutput names neither, as it is one
    // switch for the whole mixer.
    Stage(c, a.device, [&](DspMixer& m) { return m.SetBusMute(a.bus, a.on); });
  });
  t.On<Op::SetBusLevel>([](BusCommand& c, const ApiArgBlock::SetBusLevel& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetBusLevel(a.bus, a.level); });
  });
  t.On<Op::SetBusDestination>([](BusCommand& c, const ApiArgBlock::SetBusDestination& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetBusDestination(a.bus, a.destination); });
  });
  t.On<Op::SetIncludeComputerOutput>([](BusCommand& c, const ApiArgBlock::SetIncludeComputerOutput& a) {
    Stage(c, a.device, [&](DspMixer& m) { return m.SetIncludeComputerOutput(a.on); });
  });

  // The preamp changed bits are reported once: cleared only when the
  // caller got them.
  t.On<Op::GetMixerState>([](BusCommand& c, const ApiArgBlock::GetMixerState& a) {
    SimDevice* d = c.Reachable(a.device);
    if (!d) return;
    // The lock state belongs to the device and not to the mixer, so it is handed in to complete
    // the snapshot.
    MixerSnapshot s = d->Mixer().Snapshot(d->Locked());
    // Leaving here when the copy fails keeps the callback below unset, so the changed bits stay
    // for the next call.
    if (!c.Bytes(a.buffer, &s, sizeof s)) return;
    // The device is kept by its id, not by pointer, and looked up again when the callback runs.
    c.deliveredDevice = a.device;
    c.delivered = [](SimMachine& m, uint64_t device) {
      SimDevice* got = nullptr;
      // If the device can no longer be found by then, there is nothing to clear and the callback
      // ends quietly.
      if (m.Device(device, &got).ok()) got->Mixer().ClearPreampChanges();
    };
  });
  t.On<Op::GetBusMeters>([](BusCommand& c, const ApiArgBlock::GetBusMeters& a) {
    SimDevice* d = c.Reachable(a.device);
    MeterRequest request;
    // The bus and destination to watch come from a block in the caller's memory; if it can't be
    // read, no meters are taken.
    if (!d || !c.ReadBytes(a.request, &request, sizeof request)) return;
    MeterWords words{};
    EngineClock& clock = c.machine.Clock();
    // Position and rate both come from the engine clock. The words are copied out only after
    // ReadMeters succeeds, so a refused request leaves the caller's meter buffer alone.
    if (c.Check(d->ReadMeters(request.bus, request.destination, clock.Samples(), clock.Rate(), &words)))
      c.Bytes(a.meters, words.data(), sizeof words);
  });
  t.On<Op::ClearClips>([](BusCommand& c, const ApiArgBlock::ClearClips& a) {
    if (SimDevice* d = c.Reachable(a.device)) d->Meters().ClearClips();
  });

  t.On<Op::SetTalkbackMicInput>([](BusCommand& c, const ApiArgBlock::SetTalkbackMicInput& a) {
    // The talkback and listenback setters come in pairs that differ only in the TalkPath they
    // pass.
    Talk(c, a.device, [&](Talkback& t) { return t.SetMicInput(TalkPath::kTalkback, a.input); });
  });
  t.On<Op::SetListenbackMicInput>([](BusCommand& c, const ApiArgBlock::SetListenbackMicInput& a) {
    Talk(c, a.device, [&](Talkback& t) { return t.SetMicInput(TalkPath::kListenback, a.input); });
  });
  t.On<Op::SetTalkbackDim>([](BusCommand& c, const ApiArgBlock::SetTalkbackDim& a) {
    Talk(c, a.device, [&](Talkback& t) { return t.SetDim(TalkPath::kTalkback, a.dim); });
  });
  t.On<Op::SetListenbackDim>([](BusCommand& c, const ApiArgBlock::SetListenbackDim& a) {
    Talk(c, a.device, [&](Talkback& t) { return t.SetDim(TalkPath::kListenback, a.dim); });
  });
  t.On<Op::SetTalkbackOutput>([](BusCommand& c, const ApiArgBlock::SetTalkbackOutput& a) {
    Talk(c, a.device, [&](Talkback& t) { return t.SetOutput(TalkPath::kTalkback, a.destination, a.on); });
  });
  t.On<Op::SetListenbackOutput>([](BusCommand& c, const ApiArgBlock::SetListenbackOutput& a) {
    Talk(c, a.device, [&](Talkback& t) { return t.SetOutput(TalkPath::kListenback, a.destination, a.on); });
  });
  t.On<Op::SetTalkback>([](BusCommand& c, const ApiArgBlock::SetTalkback& a) {
    // SetOn has no status to pass on, so the comma operator drops its result and hands Talk an Ok.
    // Whether the others are told then rests on the comparison alone. Any nonzero value counts as
    // on, so 2 means the same as 1.
    Talk(c, a.device, [&](Talkback& t) { return t.SetOn(TalkPath::kTalkback, a.on != 0), Status::Ok(); });
  });
  t.On<Op::SetListenback>([](BusCommand& c, const ApiArgBlock::SetListenback& a) {
    Talk(c, a.device, [&](Talkback& t) { return t.SetOn(TalkPath::kListenback, a.on != 0), Status::Ok(); });
  });
  t.On<Op::SetTalkbackLink>([](BusCommand& c, const ApiArgBlock::SetTalkbackLink& a) {
    // The link belongs to both paths, so no TalkPath is given; the Ok is supplied as for SetOn.
    Talk(c, a.device, [&](Talkback& t) { return t.SetLink(a.on != 0), Status::Ok(); });
  });
  t.On<Op::GetTalkbackMicInput>([](BusCommand& c, const ApiArgBlock::GetTalkbackMicInput& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->Talk().MicInput(TalkPath::kTalkback));
  });
  t.On<Op::GetListenbackMicInput>([](BusCommand& c, const ApiArgBlock::GetListenbackMicInput& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->Talk().MicInput(TalkPath::kListenback));
  });
  t.On<Op::GetTalkbackDim>([](BusCommand& c, const ApiArgBlock::GetTalkbackDim& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->Talk().Dim(TalkPath::kTalkback));
  });
  t.On<Op::GetListenbackDim>([](BusCommand& c, const ApiArgBlock::GetListenbackDim& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->Talk().Dim(TalkPath::kListenback));
  });
  t.On<Op::GetTalkbackOutput>([](BusCommand& c, const ApiArgBlock::GetTalkbackOutput& a) {
    bool on = false;
    // Check reports a destination that Output refuses, and no answer is given then. Without that,
    // the initial false would read as a real "off".
    if (SimDevice* d = c.Reachable(a.device); d && c.Check(d->Talk().Output(TalkPath::kTalkback, a.destination, &on)))
      c.Answer(on);
  });
  t.On<Op::GetListenbackOutput>([](BusCommand& c, const ApiArgBlock::GetListenbackOutput& a) {
    bool on = false;
    if (SimDevice* d = c.Reachable(a.device); d && c.Check(d->Talk().Output(TalkPath::kListenback, a.destination, &on)))
      c.Answer(on);
  });
  t.On<Op::GetTalkback>([](BusCommand& c, const ApiArgBlock::GetTalkback& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->Talk().On(TalkPath::kTalkback));
  });
  t.On<Op::GetListenback>([](BusCommand& c, const ApiArgBlock::GetListenback& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->Talk().On(TalkPath::kListenback));
  });
  t.On<Op::GetTalkbackLink>([](BusCommand& c, const ApiArgBlock::GetTalkbackLink& a) {
    if (SimDevice* d = c.Reachable(a.device)) c.Answer(d->Talk().Link());
  });
  t.On<Op::GetTalkbackInputs>([](BusCommand& c, const ApiArgBlock::GetTalkbackInputs& a) {
    SimDevice* d = c.Reachable(a.device);
    if (!d) return;
    TalkbackInputs in = d->ReadTalkbackInputs(c.machine.Clock().Samples(), c.machine.Clock().Rate());
    const Talkback& talk = d->Talk();
    // Zeroed first, so the 76 unused bytes go out as zeros and not as leftover stack contents.
    TalkbackBlock block{};
    block.talkbackMic = static_cast<int32_t>(in.talkbackMic);
    block.listenbackMic = static_cast<int32_t>(in.listenbackMic);
    block.talkbackLevel = in.talkbackLevel;
    block.listenbackLevel = in.listenbackLevel;
    // Built from the Talkback settings, while the microphones and levels above come from the
    // reading just taken.
    block.states = (talk.On(TalkPath::kTalkback) ? kTalkbackOnBit : 0) |
                   (talk.On(TalkPath::kListenback) ? kListenbackOnBit : 0) | (talk.Link() ? kLinkBit : 0);
    block.talkbackDim = talk.Dim(TalkPath::kTalkback);
    block.listenbackDim = talk.Dim(TalkPath::kListenback);
    // All 104 bytes are copied, though the programs read only the first two fields.
    c.Bytes(a.buffer, &block, sizeof block);
  });
}

}  // namespace zelqbus
