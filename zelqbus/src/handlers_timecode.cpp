// Timecode: the reader and its freewheel, the source and destination ports,
// the generator, and the frame rate with the client that controls it.
#include "command_table.h"

namespace zelqbus {

namespace {

// The status for a port id that isn't found. FindSource and FindDestination return a null pointer
// and no status, so their handlers need one to give to Check.
Status Refuse() { return Status::Error(Code::kBadParameter, file::kTimecode); }

// A timecode setting changed; the other sessions are told.
void Changed(BusCommand& c, bool changed) {
  // Callers work out whether the value differs and pass the result, so setting a value again stays
  // silent. The notification is the same device change that SetPhonesAssignment sends.
  if (changed) c.machine.Changed(kNotifyDeviceChanged, c.session);
}

}  // namespace

// Registers the timecode handlers, which all work on the machine's single Smpte object. The
// setters that notify share a pattern: read the old value, set the new one, and call Changed with
// the comparison if the setter accepted it.
void AddTimecodeCommands(CommandTable& t) {
  using Op = ApiOpcode;
  t.On<Op::GetReaderState>(
      [](BusCommand& c, const ApiArgBlock::GetReaderState&) { c.Answer(c.machine.Smpte().Reader().State()); });
  t.On<Op::SetFrameRateControl>([](BusCommand& c, const ApiArgBlock::SetFrameRateControl& a) {
    // An id that ClientById doesn't know stops here, so control of the frame rate is taken or
    // given up only for a known client.
    if (c.ClientById(a.client)) c.Check(c.machine.Smpte().Rate().Control(a.client, a.on != 0));
  });
  // Nonzero, with the owner's name, only when another program controls the
  // frame rate.
  t.On<Op::GetFrameRateOwner>([](BusCommand& c, const ApiArgBlock::GetFrameRateOwner& a) {
    uint32_t owner = c.machine.Smpte().Rate().Owner();
    Client* client = nullptr;
    // Three cases give no answer: nobody owns the rate, the owner can't be looked up, or the owner
    // belongs to the calling session. A zero session matches no owner, so such a caller is told
    // the name whoever it is.
    if (!owner || !c.machine.Clients().Lookup(owner, &client).ok() || (c.session && client->cookie == c.session))
      return;
    c.Text(a.text, c.machine.Clients().NameOf(owner));
    c.Answer(1);
  });
  t.On<Op::SetFrameRate>([](BusCommand& c, const ApiArgBlock::SetFrameRate& a) {
    FrameRate& rate = c.machine.Smpte().Rate();
    // Both values are copied before Set overwrites them.
    uint32_t before[] = {rate.Rate(), rate.CountFormat()};
    // A new count format at an unchanged rate is a change as well, so either difference is enough
    // to tell the others.
    if (c.ClientById(a.client) && c.Check(rate.Set(a.client, a.rate, a.format)))
      Changed(c, before[0] != a.rate || before[1] != a.format);
  });
  t.On<Op::GetFrameRate>(
      [](BusCommand& c, const ApiArgBlock::GetFrameRate&) { c.Answer(c.machine.Smpte().Rate().Rate()); });
  t.On<Op::GetFrameCountFormat>(
      [](BusCommand& c, const ApiArgBlock::GetFrameCountFormat&) { c.Answer(c.machine.Smpte().Rate().CountFormat()); });
  t.On<Op::SetFreewheel>([](BusCommand& c, const ApiArgBlock::SetFreewheel& a) {
    TimecodeReader& reader = c.machine.Smpte().Reader();
    // Compared before SetFreewheel, which replaces both times and has no status to check.
    bool changed = reader.FreewheelAddress() != a.addressTime || reader.FreewheelClock() != a.clockTime;
    reader.SetFreewheel(a.addressTime, a.clockTime);
    Changed(c, changed);
  });
  t.On<Op::GetFreewheelAddress>([](BusCommand& c, const ApiArgBlock::GetFreewheelAddress&) {
    c.Answer(c.machine.Smpte().Reader().FreewheelAddress());
  });
  t.On<Op::GetFreewheelClock>([](BusCommand& c, const ApiArgBlock::GetFreewheelClock&) {
    c.Answer(c.machine.Smpte().Reader().FreewheelClock());
  });

  t.On<Op::GetSmpteSourceId>(
      [](BusCommand& c, const ApiArgBlock::GetSmpteSourceId& a) { c.Answer(c.machine.Smpte().SourceIdAt(a.index)); });
  t.On<Op::GetSmpteSourceName>([](BusCommand& c, const ApiArgBlock::GetSmpteSourceName& a) {
    const TimecodePort* port = c.machine.Smpte().FindSource(a.id);
    // Check's result is cast to void so that reporting and leaving fit in one statement of a
    // handler that returns nothing.
    if (!port) return (void)c.Check(Refuse());
    c.Text(a.text, port->name);
  });
  t.On<Op::SetSmpteSource>([](BusCommand& c, const ApiArgBlock::SetSmpteSource& a) {
    uint32_t before = c.machine.Smpte().Source();
    // An accepted id that was already the source tells nobody.
    if (c.Check(c.machine.Smpte().SetSource(a.id))) Changed(c, before != a.id);
  });
  t.On<Op::GetSmpteSource>(
      [](BusCommand& c, const ApiArgBlock::GetSmpteSource&) { c.Answer(c.machine.Smpte().Source()); });

  t.On<Op::SetGeneratorMode>([](BusCommand& c, const ApiArgBlock::SetGeneratorMode& a) {
    uint32_t before = c.machine.Smpte().Generator().Mode();
    if (c.Check(c.machine.Smpte().Generator().SetMode(a.mode))) Changed(c, before != a.mode);
  });
  t.On<Op::GetGeneratorMode>(
      [](BusCommand& c, const ApiArgBlock::GetGeneratorMode&) { c.Answer(c.machine.Smpte().Generator().Mode()); });
  t.On<Op::StartGenerator>([](BusCommand& c, const ApiArgBlock::StartGenerator& a) {
    // Joins two 32-bit halves into one 64-bit start. The high half is widened first, because
    // shifting a 32-bit value by 32 is undefined; high 1 and low 5 give 4294967301.
    c.machine.Smpte().Generator().Start((uint64_t{a.startHigh} << 32) | a.startLow);
    // Always a change, even when the generator was running already, since it starts again from the
    // given position.
    Changed(c, true);
  });
  t.On<Op::StopGenerator>([](BusCommand& c, const ApiArgBlock::StopGenerator&) {
    TimecodeGenerator& g = c.machine.Smpte().Generator();
    // Must be read before Stop; afterwards it couldn't tell a generator that was stopped now from
    // one that was idle.
    bool running = g.Running();
    g.Stop();
    Changed(c, running);
  });
  t.On<Op::IsGeneratorRunning>(
      [](BusCommand& c, const ApiArgBlock::IsGeneratorRunning&) { c.Answer(c.machine.Smpte().Generator().Running()); });
  t.On<Op::GetGeneratorPosition>([](BusCommand& c, const ApiArgBlock::GetGeneratorPosition&) {
    Timecode& tc = c.machine.Smpte();
    // The generator's position is converted to frames with the current sample rate, so the answer
    // is a frame count and not the raw position.
    c.Answer(tc.Frames(tc.Generator().Position(), c.machine.Rates().Rate()));
  });
  t.On<Op::GetGeneratorDestinationId>([](BusCommand& c, const ApiArgBlock::GetGeneratorDestinationId& a) {
    c.Answer(c.machine.Smpte().DestinationIdAt(a.index));
  });
  t.On<Op::GetGeneratorDestinationName>([](BusCommand& c, const ApiArgBlock::GetGeneratorDestinationName& a) {
    const TimecodePort* port = c.machine.Smpte().FindDestination(a.id);
    if (!port) return (void)c.Check(Refuse());
    // Tells the caller whether this destination has a level, next to its name. Neither is written
    // for an unknown id.
    c.Word(a.hasLevel, port->hasLevel);
    c.Text(a.text, port->name);
  });
  t.On<Op::SetGeneratorDestination>([](BusCommand& c, const ApiArgBlock::SetGeneratorDestination& a) {
    uint32_t before = c.machine.Smpte().Destination();
    if (c.Check(c.machine.Smpte().SetDestination(a.id))) Changed(c, before != a.id);
  });
  t.On<Op::GetGeneratorDestination>(
      [](BusCommand& c, const ApiArgBlock::GetGeneratorDestination&) { c.Answer(c.machine.Smpte().Destination()); });
  t.On<Op::SetGeneratorLevel>([](BusCommand& c, const ApiArgBlock::SetGeneratorLevel& a) {
    uint32_t before = c.machine.Smpte().Generator().Level();
    if (c.Check(c.machine.Smpte().Generator().SetLevel(a.level))) Changed(c, before != a.level);
  });
  t.On<Op::GetGeneratorLevel>(
      [](BusCommand& c, const ApiArgBlock::GetGeneratorLevel&) { c.Answer(c.machine.Smpte().Generator().Level()); });
}

}  // namespace zelqbus
