// Driver-wide setup: the configuration snapshot, rate, clock source, token,
// buffer size, pedal and the wave options.
#include "command_table.h"
#include "zelqbus/setup_snapshot.h"

namespace zelqbus {

namespace {

// A flag the setup program changes; the others are told when it did.
void SetFlag(BusCommand& c, bool* flag, uint32_t value) {
  // Any nonzero word is on, so changing a flag from 1 to 2 is no change and tells nobody.
  bool on = value != 0;
  if (*flag == on) return;
  *flag = on;
  // The caller's session goes along, which lets the notification leave out the program that made
  // the change.
  c.machine.Changed(kNotifySetupChanged, c.session);
}

}  // namespace

// Registers the handlers for settings that belong to the whole machine, so no device is looked up.
// Plain setters hand the session to the machine or use SetFlag, and list queries pass the caller's
// index on and answer what comes back.
void AddSetupCommands(CommandTable& t) {
  using Op = ApiOpcode;
  t.On<Op::GetSetupSnapshotSize>(
      [](BusCommand& c, const ApiArgBlock::GetSetupSnapshotSize&) { c.Answer(kSetupSnapshotSize); });
  // The caller sized its buffer with GetSetupSnapshotSize, and the snapshot
  // never changes size, so the buffer always holds it.
  t.On<Op::GetSetupSnapshot>([](BusCommand& c, const ApiArgBlock::GetSetupSnapshot& a) {
    std::vector<uint8_t> snapshot = CaptureSetup(c.machine);
    // The size is written only after the snapshot itself was copied, so a caller never gets a size
    // for bytes it didn't receive.
    if (c.Bytes(a.buffer, snapshot.data(), snapshot.size())) c.Word(a.size, static_cast<uint32_t>(snapshot.size()));
  });
  t.On<Op::RestoreSetup>([](BusCommand& c, const ApiArgBlock::RestoreSetup& a) {
    // Tested before the vector is made, so the allocation has the one known size whatever number
    // the caller sent. A snapshot one byte short or long is refused.
    if (a.size != kSetupSnapshotSize) return c.Fail(Code::kBadParameter, file::kSetup);
    std::vector<uint8_t> snapshot(a.size);
    // The bytes are copied in completely before RestoreSetup sees them; a failed read changes no
    // setting.
    if (c.ReadBytes(a.buffer, snapshot.data(), snapshot.size()))
      c.Check(RestoreSetup(c.machine, snapshot.data(), snapshot.size(), c.session));
  });

  t.On<Op::GetSampleRateByIndex>(
      [](BusCommand& c, const ApiArgBlock::GetSampleRateByIndex& a) { c.Answer(c.machine.Rates().RateAt(a.index)); });
  // A question, not a request: the answer is the code setting it would meet.
  t.On<Op::CheckSampleRate>([](BusCommand& c, const ApiArgBlock::CheckSampleRate& a) {
    // The code goes out as the answer and not through Check, so a rate that would be refused still
    // makes a successful command.
    c.Answer(static_cast<uint32_t>(c.machine.CheckSampleRate(a.rate).code));
  });
  t.On<Op::SetSampleRate>([](BusCommand& c, const ApiArgBlock::SetSampleRate& a) {
    // The token from AcquireConfigToken is passed along with the rate, and SetBufferSize takes it
    // in the same way.
    c.Check(c.machine.SetSampleRate(a.rate, a.token, c.session));
  });
  t.On<Op::GetSampleRate>([](BusCommand& c, const ApiArgBlock::GetSampleRate&) { c.Answer(c.machine.Rates().Rate()); });
  t.On<Op::GetClockSourceId>([](BusCommand& c, const ApiArgBlock::GetClockSourceId& a) {
    c.Answer(c.machine.Rates().ClockSourceIdAt(a.index));
  });
  t.On<Op::GetClockSourceName>([](BusCommand& c, const ApiArgBlock::GetClockSourceName& a) {
    std::string name;
    // An unknown id is reported by Check, and the caller's text buffer is then left untouched.
    if (c.Check(c.machine.Rates().ClockSourceName(a.id, &name))) c.Text(a.text, name);
  });
  t.On<Op::GetClockSource>(
      [](BusCommand& c, const ApiArgBlock::GetClockSource&) { c.Answer(c.machine.Rates().ClockSource()); });
  t.On<Op::SetClockSource>(
      [](BusCommand& c, const ApiArgBlock::SetClockSource& a) { c.Check(c.machine.SetClockSource(a.id, c.session)); });
  t.On<Op::AcquireConfigToken>([](BusCommand& c, const ApiArgBlock::AcquireConfigToken&) {
    uint32_t token = 0;
    // The token is answered only when Acquire succeeds; otherwise the caller gets the failure and
    // not the initial 0 as if it were a token.
    if (c.Check(c.machine.Token().Acquire(c.session, &token))) c.Answer(token);
  });
  // Release is given the token alone, without the session, unlike Acquire.
  t.On<Op::ReleaseConfigToken>(
      [](BusCommand& c, const ApiArgBlock::ReleaseConfigToken& a) { c.Check(c.machine.Token().Release(a.token)); });
  t.On<Op::GetBufferSizeByIndex>([](BusCommand& c, const ApiArgBlock::GetBufferSizeByIndex& a) {
    c.Answer(c.machine.Rates().BufferSizeAt(a.index));
  });
  t.On<Op::SetBufferSize>([](BusCommand& c, const ApiArgBlock::SetBufferSize& a) {
    c.Check(c.machine.SetBufferSize(a.blocks, a.token, c.session));
  });
  t.On<Op::GetBufferSize>(
      [](BusCommand& c, const ApiArgBlock::GetBufferSize&) { c.Answer(c.machine.Rates().BufferSize()); });

  t.On<Op::GetPedalEnabled>(
      [](BusCommand& c, const ApiArgBlock::GetPedalEnabled&) { c.Answer(c.machine.FootPedal().Enabled()); });
  t.On<Op::SetPedalEnabled>([](BusCommand& c, const ApiArgBlock::SetPedalEnabled& a) {
    Pedal& pedal = c.machine.FootPedal();
    // SetFlag needs a bool to point at, so the pedal's state is copied into a local, changed there
    // and handed back with SetEnabled.
    bool on = pedal.Enabled();
    SetFlag(c, &on, a.on);
    pedal.SetEnabled(on);
  });
  t.On<Op::SetPedalKey>([](BusCommand& c, const ApiArgBlock::SetPedalKey& a) {
    PedalKey before;
    PedalKey key{a.keyParameter, a.keyWord};
    // Reading the old key first serves two ends: it checks the edge before anything is set, and it
    // gives the value to compare. Setting the same parameter and word again notifies nobody.
    if (c.Check(c.machine.FootPedal().Key(a.edge, &before)) && c.Check(c.machine.FootPedal().SetKey(a.edge, key)) &&
        !(key == before))
      c.machine.Changed(kNotifySetupChanged, c.session);
  });
  t.On<Op::GetPedalKey>([](BusCommand& c, const ApiArgBlock::GetPedalKey& a) {
    PedalKey key;
    // Both words are written only for an edge that Key accepts.
    if (!c.Check(c.machine.FootPedal().Key(a.edge, &key))) return;
    c.Word(a.keyParameter, key.parameter);
    c.Word(a.keyWord, key.word);
  });

  t.On<Op::GetWaveSyncDisabled>(
      [](BusCommand& c, const ApiArgBlock::GetWaveSyncDisabled&) { c.Answer(c.machine.Wave().syncDisabled); });
  t.On<Op::SetWaveSyncDisabled>([](BusCommand& c, const ApiArgBlock::SetWaveSyncDisabled& a) {
    // SetFlag writes straight into the machine's wave options here. The flag is stored as
    // "disabled", so a nonzero off turns it on.
    SetFlag(c, &c.machine.Wave().syncDisabled, a.off);
  });
  t.On<Op::GetFullWaveSupport>(
      [](BusCommand& c, const ApiArgBlock::GetFullWaveSupport&) { c.Answer(c.machine.Wave().fullWaveSupport); });
  t.On<Op::SetFullWaveSupport>([](BusCommand& c, const ApiArgBlock::SetFullWaveSupport& a) {
    SetFlag(c, &c.machine.Wave().fullWaveSupport, a.on);
  });
}

}  // namespace zelqbus
