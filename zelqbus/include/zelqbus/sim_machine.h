// The whole simulated machine behind the driver: its interfaces, the
// driver-wide settings, timecode, pedal, clients and sessions, faults and
// the command log, on one sample clock. It keeps the rules that span parts:
// who is told when state changes, what audio running forbids, what a
// session leaves behind when it goes.
//
// Not thread-safe: whoever serves it (the bus engine) holds one lock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "zelqbus/client_registry.h"
#include "zelqbus/clock_and_rates.h"
#include "zelqbus/command_log.h"
#include "zelqbus/config_token.h"
#include "zelqbus/device_list.h"
#include "zelqbus/engine_clock.h"
#include "zelqbus/fault_plan.h"
#include "zelqbus/pedal.h"
#include "zelqbus/sim_config.h"
#include "zelqbus/timecode.h"
#include "zelqbus/wave_options.h"

namespace zelqbus {

// Told when an interface arrives on the bus or leaves it (the system
// announces the device interface of the pedal's class then), and when a
// program's session ends.
class MachineObserver {
 public:
  virtual ~MachineObserver() = default;
  virtual void InterfaceArrived(uint64_t device) = 0;
  virtual void InterfaceRemoved(uint64_t device) = 0;
  virtual void SessionClosed(const std::string& /*program*/) {}
};

class SimMachine {
 public:
  // Null with a reason when the configuration does not validate.
  static std::unique_ptr<SimMachine> Create(const SimConfig& config, std::string* error);

  EngineClock& Clock() { return clock_; }
  DeviceList& Devices() { return devices_; }
  ClockAndRates& Rates() { return rates_; }
  ConfigToken& Token() { return token_; }
  Timecode& Smpte() { return timecode_; }
  Pedal& FootPedal() { return pedal_; }
  WaveOptions& Wave() { return wave_; }
  ClientRegistry& Clients() { return clients_; }
  FaultPlan& Faults() { return faults_; }
  CommandLog& Log() { return log_; }
  const std::string& DriverVersion() const { return driverVersion_; }
  void SetObserver(MachineObserver* observer) { observer_ = observer; }

  // An interface the driver knows (kNoDevice otherwise).
  Status Device(uint64_t id, SimDevice** device) const;
  // An interface on the bus and ready, as configuring it and its mixer need.
  Status ReachableDevice(uint64_t id, SimDevice** device) const;

  // Audio runs while any client has started its transfer.
  bool AudioRunning() const { return clients_.AnyStarted(); }

  // Setup changes made by a session; the other sessions are told. Rate and
  // buffer size cannot change while audio runs (kBusyWithAudio); guarded
  // changes need the configuration token (kInUse).
  Status CheckSampleRate(uint32_t rate) const;
  Status SetSampleRate(uint32_t rate, uint32_t token, uint64_t session);
  Status SetBufferSize(uint32_t blocks, uint32_t token, uint64_t session);
  Status SetClockSource(uint32_t id, uint64_t session);
  Status SetDeviceEnabled(uint64_t id, uint32_t enable, uint32_t token, uint64_t session);
  // Only an interface that is not on the bus can be forgotten.
  Status ForgetDevice(uint64_t id, uint32_t token, uint64_t session);

  // Client ends: frame-rate control goes back with them.
  Status UnregisterClient(uint32_t id);
  // A session's connection closed: its clients, the token and frame-rate
  // control it held are released.
  void CloseSession(uint64_t cookie);

  // Tells the clients of every session but the one that made the change.
  void Changed(uint32_t flags, uint64_t bySession);

  // The front panel.
  bool AddInterface(const DeviceConfig& config, std::string* error);
  Status Plug(uint64_t id);
  Status Unplug(uint64_t id);
  // An interface that stays on the bus but stops (or starts) working.
  Status SetReady(uint64_t id, bool ready);
  // Pedal edges reach every client while the pedal is enabled.
  void PressPedal();
  void ReleasePedal();

  // Moves the sample clock on, and timecode with it.
  void Advance(uint64_t microseconds);
  void AdvanceSamples(uint64_t samples);

  // The timecode ports follow the interfaces that are on the bus and enabled.
  void RefreshPorts();

 private:
  explicit SimMachine(const SimConfig& config);
  void PedalEdge(uint32_t edge);
  void Moved(uint64_t samples);

  std::string driverVersion_;
  EngineClock clock_;
  DeviceList devices_;
  ClockAndRates rates_;
  ConfigToken token_;
  Timecode timecode_;
  Pedal pedal_;
  WaveOptions wave_;
  ClientRegistry clients_;
  FaultPlan faults_;
  CommandLog log_;
  MachineObserver* observer_ = nullptr;
};

}  // namespace zelqbus
