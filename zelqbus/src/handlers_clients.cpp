// Clients: registration, audio streaming of kernel clients, callbacks.
#include "command_table.h"

namespace zelqbus {

namespace {

CallbackRef RefOf(const CallbackDescriptor& d) { return {d.function, d.context, d.context2}; }

}  // namespace

// Fills the table with a handler per opcode. Where a client or interface lookup gives null, the
// handler ends without an answer of its own. Together they keep one rule: a started client is also
// primed.
void AddClientCommands(CommandTable& t) {
  using Op = ApiOpcode;
  t.On<Op::GetDriverVersion>(
      [](BusCommand& c, const ApiArgBlock::GetDriverVersion& a) { c.Text(a.text, c.machine.DriverVersion()); });
  t.On<Op::GetDeviceModel>([](BusCommand& c, const ApiArgBlock::GetDeviceModel& a) {
    if (SimDevice* d = c.Device(a.device)) c.Answer(d->Model());
  });
  t.On<Op::HasDeviceFeature>([](BusCommand& c, const ApiArgBlock::HasDeviceFeature& a) {
    if (SimDevice* d = c.Device(a.device)) c.Answer(d->Description().HasFeature(a.feature));
  });
  // A client belongs to the session it was registered through, and goes
  // with it: the cookie must name that session.
  t.On<Op::RegisterClient>([](BusCommand& c, const ApiArgBlock::RegisterClient& a) {
    // The test for no session comes first; otherwise a cookie of 0 would match a session of 0 and
    // register a client that belongs to none.
    if (!c.session || a.cookie != c.session) return c.Fail(Code::kBadParameter, file::kClients);
    uint32_t id = 0;
    // The new id becomes the answer just when registration passed.
    if (c.Check(c.machine.Clients().Register(a.mode, RefOf(a.callback), a.cookie, &id))) c.Answer(id);
  });
  t.On<Op::UnregisterClient>([](BusCommand& c, const ApiArgBlock::UnregisterClient& a) {
    if (c.ClientById(a.client)) c.Check(c.machine.UnregisterClient(a.client));
  });
  t.On<Op::PrimeClient>([](BusCommand& c, const ApiArgBlock::PrimeClient& a) {
    if (Client* cl = c.ClientById(a.client)) cl->primed = true;
  });
  t.On<Op::DeprimeClient>([](BusCommand& c, const ApiArgBlock::DeprimeClient& a) {
    Client* cl = c.ClientById(a.client);
    if (!cl) return;
    // Audio must be stopped first. Clearing primed on a running client would break the rule that
    // started implies primed.
    if (cl->started) return c.Fail(Code::kWrongOrder, file::kClients);
    cl->primed = false;
  });
  t.On<Op::StartAudio>([](BusCommand& c, const ApiArgBlock::StartAudio& a) {
    Client* cl = c.ClientById(a.client);
    if (!cl) return;
    // The other half of that rule: a start before priming is refused as out of order.
    if (!cl->primed) return c.Fail(Code::kWrongOrder, file::kClients);
    cl->started = true;
  });
  t.On<Op::StopAudio>([](BusCommand& c, const ApiArgBlock::StopAudio& a) {
    // No order to check: stopping an idle client changes nothing, and primed stays set, so audio
    // can be started again without priming.
    if (Client* cl = c.ClientById(a.client)) cl->started = false;
  });
  t.On<Op::SetPeriodCallback>([](BusCommand& c, const ApiArgBlock::SetPeriodCallback& a) {
    if (Client* cl = c.ClientById(a.client)) cl->period = RefOf(a.callback);
  });
  t.On<Op::SetPositionCallback>([](BusCommand& c, const ApiArgBlock::SetPositionCallback& a) {
    if (Client* cl = c.ClientById(a.client)) cl->position = RefOf(a.callback);
  });
  t.On<Op::EnableOutputChannel>([](BusCommand& c, const ApiArgBlock::EnableOutputChannel& a) {
    Client* cl = c.ClientById(a.client);
    if (!cl) return;
    // The channel is an index into the outputs of every interface.
    if (a.channel >= c.machine.Devices().Channels(true).size()) return c.Fail(Code::kBadParameter, file::kClients);
    // Switching off passes the same range check as switching on. With 8 outputs, channels 0 to 7
    // are accepted either way.
    if (a.on)
      cl->outputs.insert(a.channel);
    else
      cl->outputs.erase(a.channel);
  });
  t.On<Op::DisableOutputChannels>([](BusCommand& c, const ApiArgBlock::DisableOutputChannels& a) {
    if (Client* cl = c.ClientById(a.client)) cl->outputs.clear();
  });
  t.On<Op::SetMixerClient>([](BusCommand& c, const ApiArgBlock::SetMixerClient& a) {
    // A non-zero word of whatever value counts as on.
    if (Client* cl = c.ClientById(a.client)) cl->mixer = a.on != 0;
  });
}

}  // namespace zelqbus
