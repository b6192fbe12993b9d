/*
 * Ties the interfaces, clock, rates, clients, timecode and pedal of one simulated machine
 * together, so that a change in one part reaches the others. Create validates the configuration,
 * adds the interfaces and gathers their ports before handing the machine out. Requests made for a
 * session check their conditions, change the state and then notify the clients, naming that
 * session; plugging and readiness changes name none. Time enters through Advance or
 * AdvanceSamples, and both end in Moved, which drives the timecode.
 */
#include "zelqbus/sim_machine.h"

namespace zelqbus {

std::unique_ptr<SimMachine> SimMachine::Create(const SimConfig& config, std::string* error) {
  if (!config.Validate(error)) return nullptr;
  // Owned from the start, so a refused interface frees the half-built machine on return.
  std::unique_ptr<SimMachine> m(new SimMachine(config));
  for (auto& d : config.devices)
    if (!m->devices_.Add(d, error)) return nullptr;
  m->RefreshPorts();
  return m;
}

SimMachine::SimMachine(const SimConfig& config)
    : driverVersion_(config.driver.version), clock_(config.driver.sampleRate), rates_(config.driver) {}

Status SimMachine::Device(uint64_t id, SimDevice** device) const {
  *device = devices_.Find(id);
  return *device ? Status::Ok() : Status::Error(Code::kNoDevice, file::kDevices);
}

// A known but unreachable interface gets the same error as an unknown id. The pointer is still set
// in that case, so callers must go by the status.
Status SimMachine::ReachableDevice(uint64_t id, SimDevice** device) const {
  Status s = Device(id, device);
  if (s.ok() && !(*device)->Reachable()) return Status::Error(Code::kNoDevice, file::kDevices);
  return s;
}

Status SimMachine::CheckSampleRate(uint32_t rate) const {
  if (!rates_.KnownRate(rate)) return Status::Error(Code::kBadSampleRate, file::kClock);
  // Asking for the rate already in use succeeds even while audio runs.
  if (rate != rates_.Rate() && AudioRunning()) return Status::Error(Code::kBusyWithAudio, file::kClock);
  return Status::Ok();
}

Status SimMachine::SetSampleRate(uint32_t rate, uint32_t token, uint64_t session) {
  Status s = token_.Check(token);
  if (s.ok()) s = CheckSampleRate(rate);
  // An unchanged rate returns success here without a notification.
  if (!s.ok() || rate == rates_.Rate()) return s;
  rates_.SetRate(rate);
  // The clock and rates_ each hold the rate and must change together: Moved takes samples counted
  // by the clock and advances the timecode at the rate from rates_.
  clock_.SetRate(rate);
  Changed(kNotifySetupChanged, session);
  return s;
}

Status SimMachine::SetBufferSize(uint32_t blocks, uint32_t token, uint64_t session) {
  Status s = token_.Check(token);
  if (!s.ok()) return s;
  // Comes before the size itself is checked, so while audio runs an unsupported size is also
  // reported as busy.
  if (blocks != rates_.BufferSize() && AudioRunning()) return Status::Error(Code::kBusyWithAudio, file::kClock);
  uint32_t before = rates_.BufferSize();
  s = rates_.SetBufferSize(blocks);
  if (s.ok() && blocks != before) Changed(kNotifySetupChanged, session);
  return s;
}

Status SimMachine::SetClockSource(uint32_t id, uint64_t session) {
  uint32_t before = rates_.ClockSource();
  Status s = rates_.SetClockSource(id);
  if (s.ok() && id != before) Changed(kNotifySetupChanged, session);
  return s;
}

Status SimMachine::SetDeviceEnabled(uint64_t id, uint32_t enable, uint32_t token, uint64_t session) {
  SimDevice* d;
  Status s = Device(id, &d);
  if (s.ok()) s = token_.Check(token);
  if (!s.ok() || d->Enabled() == (enable != 0)) return s;
  d->SetEnabled(enable != 0);
  // Done before the notification, so a client that reacts to it finds the ports up to date.
  RefreshPorts();
  Changed(kNotifyDevicesChanged, session);
  return s;
}

Status SimMachine::ForgetDevice(uint64_t id, uint32_t token, uint64_t session) {
  SimDevice* d;
  Status s = Device(id, &d);
  if (s.ok()) s = token_.Check(token);
  if (!s.ok()) return s;
  // Only an interface that has been unplugged can be forgotten.
  if (d->Present()) return Status::Error(Code::kBadParameter, file::kDevices);
  devices_.Remove(id);
  Changed(kNotifyDevicesChanged, session);
  return s;
}

Status SimMachine::UnregisterClient(uint32_t id) {
  Status s = clients_.Unregister(id);
  // The timecode rate keeps its own entry per client id, which has to go with the client.
  // CloseSession does the same for each client it closes.
  if (s.ok()) timecode_.Rate().Drop(id);
  return s;
}

void SimMachine::CloseSession(uint64_t cookie) {
  const Session* s = clients_.FindSession(cookie);
  // Copied now because closing the session may destroy the object s points to. Further down, s is
  // only tested for null and must not be dereferenced.
  std::string program = s ? s->name : std::string();
  for (uint32_t id : clients_.CloseSession(cookie)) timecode_.Rate().Drop(id);
  token_.DropSession(cookie);
  if (s && observer_) observer_->SessionClosed(program);
}

void SimMachine::Changed(uint32_t flags, uint64_t bySession) { clients_.Notify(flags, 0, 0, bySession); }

bool SimMachine::AddInterface(const DeviceConfig& config, std::string* error) {
  if (!devices_.Add(config, error)) return false;
  // Relies on Add placing the new interface last.
  SimDevice* d = devices_.At(devices_.Count() - 1);
  RefreshPorts();
  // An interface added as absent is announced later, when Plug makes it present.
  if (d->Present()) {
    clients_.Notify(kNotifyDevicesChanged, 0, 0);
    if (observer_) observer_->InterfaceArrived(d->Id());
  }
  return true;
}

Status SimMachine::Plug(uint64_t id) {
  SimDevice* d;
  Status s = Device(id, &d);
  // Plugging in an interface that is already present succeeds and announces nothing.
  if (!s.ok() || d->Present()) return s;
  d->SetPresent(true);
  d->SetReady(true);
  RefreshPorts();
  clients_.Notify(kNotifyDevicesChanged, 0, 0);
  if (observer_) observer_->InterfaceArrived(id);
  return s;
}

Status SimMachine::Unplug(uint64_t id) {
  SimDevice* d;
  Status s = Device(id, &d);
  if (!s.ok() || !d->Present()) return s;
  d->SetPresent(false);
  d->SetReady(false);
  RefreshPorts();
  clients_.Notify(kNotifyOffline | kNotifyDevicesChanged, 0, 0);
  if (observer_) observer_->InterfaceRemoved(id);
  return s;
}

Status SimMachine::SetReady(uint64_t id, bool ready) {
  SimDevice* d;
  Status s = Device(id, &d);
  if (!s.ok() || d->Ready() == ready) return s;
  d->SetReady(ready);
  RefreshPorts();
  // Readiness changes reach the clients but not the observer, which hears only of arrivals and
  // removals.
  clients_.Notify(ready ? kNotifyDevicesChanged : kNotifyOffline, 0, 0);
  return s;
}

void SimMachine::PedalEdge(uint32_t edge) {
  // PressPedal and ReleasePedal update the pedal before this test, so disabling it silences the
  // notification, not the tracking.
  if (!pedal_.Enabled()) return;
  PedalKey key;
  pedal_.Key(edge, &key);
  clients_.Notify(kNotifyPedalKey, key.parameter, key.word);
}

void SimMachine::PressPedal() {
  if (pedal_.Press()) PedalEdge(kPedalPressed);
}

void SimMachine::ReleasePedal() {
  if (pedal_.Release()) PedalEdge(kPedalReleased);
}

void SimMachine::Advance(uint64_t microseconds) { Moved(clock_.AdvanceMicroseconds(microseconds)); }

void SimMachine::AdvanceSamples(uint64_t samples) { Moved(clock_.AdvanceSamples(samples)); }

void SimMachine::Moved(uint64_t samples) {
  // A step may be too short to complete a sample: at 48000 one lasts about 20.8 microseconds. With
  // 0 samples the timecode is left alone.
  if (samples && timecode_.Advance(samples, rates_.Rate())) clients_.Position(timecode_.Position(rates_.Rate()));
}

// Rebuilds both lists from nothing, in interface order, so it must run after each change to an
// interface's presence, readiness or enabled state.
void SimMachine::RefreshPorts() {
  std::vector<TimecodePort> sources, destinations;
  for (uint32_t i = 0; i < devices_.Count(); ++i) {
    SimDevice* d = devices_.At(i);
    if (!d->Reachable() || !d->Enabled()) continue;
    sources.insert(sources.end(), d->SmpteSources().begin(), d->SmpteSources().end());
    destinations.insert(destinations.end(), d->SmpteDestinations().begin(), d->SmpteDestinations().end());
  }
  timecode_.SetPorts(std::move(sources), std::move(destinations));
}

}  // namespace zelqbus
