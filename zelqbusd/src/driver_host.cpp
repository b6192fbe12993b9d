#include "driver_host.h"

#include <algorithm>
#include <cstdio>

#include "driver_registry.h"
#include "nt/pool.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelq/pc_host.h"
#include "zelqbus/door_line.h"

namespace zelqbus {

namespace {

// On the error stream: the daemon's output is the programs' news.
void Say(const char* format, uint64_t id) {
  std::fprintf(stderr, "zelqbusd: ");
  std::fprintf(stderr, format, static_cast<unsigned long long>(id));
  std::fprintf(stderr, "\n");
}

std::string StatusText(const std::string& what, NTSTATUS status) {
  char text[24];
  std::snprintf(text, sizeof text, " (0x%08X)\n", static_cast<unsigned>(status));
  return what + text;
}

}  // namespace

DriverHost::DriverHost(std::shared_ptr<BusEngine> engine, KernelBus& bus, Client& client)
    : engine_(std::move(engine)), bus_(bus), client_(client) {}

DriverHost::~DriverHost() {
  if (gsifRemoval_.joinable()) gsifRemoval_.join();
  std::lock_guard<std::mutex> g(pnpLock_);
  if (gsif_.pdo) {
    zelq::nt::RemoveDevice(gsif_.pdo);
    bus_.DeletePhysicalDevice(gsif_.pdo);
    gsif_ = {};
  }
  RemoveAdapter();
  if (driver_) zelq::nt::UnloadDriver(driver_);
  // Its unload waits a second on the kernel's clock.
  if (gsifDriver_) zelq::nt::UnloadDriver(gsifDriver_);
}

void DriverHost::Load(PDRIVER_INITIALIZE wave, PDRIVER_INITIALIZE gsif) {
  if (!NT_SUCCESS(zelq::nt::LoadDriver(u"Ostrelin64", wave, &driver_))) driver_ = nullptr;
  if (gsif && !NT_SUCCESS(zelq::nt::LoadDriver(u"Brolvane64", gsif, &gsifDriver_))) {
    gsifDriver_ = nullptr;
    std::fprintf(stderr, "zelqbusd: the GSIF driver did not load\n");
  }
}

void DriverHost::Follow() {
  FollowWave();
  FollowGsif();
}

// The adapter follows the interfaces: it lives on the first one that
// carries audio and is rebuilt when the channels change.
void DriverHost::FollowWave() {
  struct Seen {
    uint64_t first = 0;
    size_t inputs = 0, outputs = 0;
    bool operator==(const Seen&) const = default;
  };
  Seen seen = engine_->With([](SimMachine& m) {
    Seen s;
    auto outs = m.Devices().Channels(true);
    auto ins = m.Devices().Channels(false);
    s.outputs = outs.size();
    s.inputs = ins.size();
    if (!outs.empty())
      s.first = outs.front().first->Id();
    else if (!ins.empty())
      s.first = ins.front().first->Id();
    return s;
  });
  std::lock_guard<std::mutex> g(pnpLock_);
  if (seen.first == hostInterface_ && seen.inputs == inputs_ && seen.outputs == outputs_) return;
  // A pin of the devices that go would wait for ever on a stream no period reaches.
  client_.WaveDevicesGoing(pdo_ && seen.first == hostInterface_
                               ? "the wave devices were rebuilt: an interface came or went"
                               : "the interface went away");
  if (pdo_ && seen.first == hostInterface_) {
    // Another interface came or went: the same adapter, rebuilt.
    zelq::nt::SendPnp(pdo_, IRP_MN_STOP_DEVICE);
    Say("wave devices rebuilt on interface %016llX", hostInterface_);
    zelq::nt::SendPnp(pdo_, IRP_MN_START_DEVICE);
  } else {
    if (pdo_) bus_.InterfaceOffline(pdo_);
    RemoveAdapter();
    if (seen.first) AddAdapter(seen.first);
  }
  inputs_ = seen.inputs;
  outputs_ = seen.outputs;
}

void DriverHost::AddAdapter(uint64_t interfaceId) {
  if (!driver_) return;
  RecordWaveInstance(interfaceId);
  pdo_ = bus_.CreatePhysicalDevice(interfaceId);
  if (!pdo_) return;
  hostInterface_ = interfaceId;
  if (NT_SUCCESS(zelq::nt::AddDevice(driver_, pdo_))) {
    fdo_ = pdo_->AttachedDevice;
    NTSTATUS status = zelq::nt::SendPnp(pdo_, IRP_MN_START_DEVICE);
    Say(NT_SUCCESS(status) ? "wave devices started on interface %016llX" : "wave devices failed on interface %016llX",
        interfaceId);
  }
}

void DriverHost::RemoveAdapter() {
  if (!pdo_) return;
  if (fdo_) zelq::nt::SendPnp(pdo_, IRP_MN_REMOVE_DEVICE);
  bus_.DeletePhysicalDevice(pdo_);
  pdo_ = fdo_ = nullptr;
  hostInterface_ = 0;
  CheckPool();
}

// Both drivers allocate with the same tag: the pool is theirs to leave
// empty only once neither has a device.
void DriverHost::CheckPool() {
  if (pdo_ || gsif_.pdo) return;
  for (const std::string& leak : zelq::nt::PoolLeaks(ZelqPoolTag("ZELQ")))
    std::fprintf(stderr, "zelqbusd: a driver left pool: %s\n", leak.c_str());
}

// The GSIF driver has a physical device of its own on the interface it
// serves: one at a time, as its device's name is fixed. The others are
// offered it once, and again when the one it served goes. An unplugged
// interface keeps the device while no other is there to take it; its
// hosts' streams end either way, as no period reaches them.
void DriverHost::FollowGsif() {
  if (!gsifDriver_) return;
  if (gsifRemoval_.joinable()) {
    if (!gsifRemoved_) return;
    gsifRemoval_.join();
    gsifSeen_.clear();
  }
  std::vector<Present> now = engine_->With([](SimMachine& m) {
    std::vector<Present> all;
    for (uint32_t i = 0; i < m.Devices().Count(); ++i)
      all.push_back({m.Devices().At(i)->Id(), m.Devices().At(i)->Present()});
    return all;
  });
  if (now == gsifSeen_) return;
  gsifSeen_ = now;
  auto served = std::find_if(now.begin(), now.end(), [&](const Present& p) { return p.id == gsif_.id; });
  bool another = std::any_of(now.begin(), now.end(), [&](const Present& p) { return p.present && p.id != gsif_.id; });
  bool removal = gsif_.pdo && (served == now.end() || (!served->present && another));
  bool leaving = !removal && gsif_.pdo && gsif_.present && !served->present;
  if (removal) RemoveGsif();
  client_.ChangeGsifDevice(leaving, [&] {
    std::lock_guard<std::mutex> g(pnpLock_);
    if (!removal && gsif_.pdo && served->present != gsif_.present) {
      gsif_.present = served->present;
      if (gsif_.present) {
        bool ready = bus_.InterfaceOnline(gsif_.pdo);
        Say(ready ? "GSIF device back on interface %016llX" : "GSIF device on interface %016llX waits to be opened",
            gsif_.id);
      } else {
        bus_.InterfaceOffline(gsif_.pdo);
        Say("GSIF device offline on interface %016llX", gsif_.id);
      }
    }
    for (const Present& p : now) {
      if (!p.present || p.id == gsif_.id || gsifRefused_.count(p.id)) continue;
      AddGsif(p.id);
    }
  });
}

// The hosts' streams end and the device is surprise-removed with no host
// call under way; its removal then waits for the programs' handles
// outside the service's lock, as a program closes its handle once its
// stream has ended.
void DriverHost::RemoveGsif() {
  client_.ChangeGsifDevice(true, [&] {
    std::lock_guard<std::mutex> g(pnpLock_);
    if (gsif_.present) bus_.InterfaceOffline(gsif_.pdo);
    zelq::nt::SurpriseRemoval(gsif_.pdo);
  });
  PDEVICE_OBJECT pdo;
  uint64_t id;
  {
    std::lock_guard<std::mutex> g(pnpLock_);
    pdo = gsif_.pdo;
    id = gsif_.id;
    stopped_.erase(id);
    gsif_ = {};
  }
  // A program may keep its handle as long as it likes: the removal then
  // waits beside the clock, and the interfaces are offered the device
  // once it is gone.
  if (*gsifHandles_ == 0) return FinishGsifRemoval(pdo, id);
  gsifRemoved_ = false;
  gsifRemoval_ = std::thread([this, pdo, id] {
    FinishGsifRemoval(pdo, id);
    gsifRemoved_ = true;
  });
}

void DriverHost::FinishGsifRemoval(PDEVICE_OBJECT pdo, uint64_t id) {
  zelq::nt::SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
  std::lock_guard<std::mutex> g(pnpLock_);
  bus_.DeletePhysicalDevice(pdo);
  Say("GSIF device removed from interface %016llX", id);
  gsifRefused_.clear();
  CheckPool();
}

void DriverHost::AddGsif(uint64_t interfaceId) {
  PDEVICE_OBJECT pdo = bus_.CreatePhysicalDevice(interfaceId);
  if (!pdo) return;
  if (!NT_SUCCESS(zelq::nt::AddDevice(gsifDriver_, pdo))) {
    // Its device's name is taken: the driver serves another interface.
    bus_.DeletePhysicalDevice(pdo);
    gsifRefused_.insert(interfaceId);
    Say("GSIF device not on interface %016llX: the driver serves one interface", interfaceId);
    return;
  }
  gsif_ = {interfaceId, pdo, true};
  DEVICE_CAPABILITIES caps{};
  zelq::nt::QueryCapabilities(pdo, &caps);
  NTSTATUS status = zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE);
  Say(NT_SUCCESS(status) ? "GSIF device started on interface %016llX" : "GSIF device failed on interface %016llX",
      interfaceId);
}

bool DriverHost::Takes(const std::string& verb) {
  return verb == "sleep" || verb == "wake" || verb == "stop-device" || verb == "cancel-stop" || verb == "start-device";
}

bool DriverHost::HandleLine(const std::vector<std::string>& w, std::string* reply) {
  if (w.empty()) return false;
  if (w[0] == "sleep" || w[0] == "wake") return Power(w, reply);
  if (w[0] == "stop-device" || w[0] == "cancel-stop" || w[0] == "start-device") return Stop(w, reply);
  return false;
}

// Sleep and wake, as the power manager makes them over the stacks on the
// interfaces: the wave adapter's and the GSIF device's. No period runs
// while the machine sleeps, so a stream goes on where it was once the
// machine wakes.
bool DriverHost::Power(const std::vector<std::string>& w, std::string* reply) {
  bool sleep = w[0] == "sleep";
  if (w.size() != 1) return *reply = "error: sleep | wake\n", true;
  if (asleep_ == sleep) return *reply = sleep ? "error: the machine sleeps\n" : "error: the machine is awake\n", true;
  std::lock_guard<std::mutex> g(pnpLock_);
  std::vector<PDEVICE_OBJECT> stacks;
  if (fdo_) stacks.push_back(pdo_);
  if (gsif_.pdo) stacks.push_back(gsif_.pdo);
  NTSTATUS status = zelq::nt::SetSystemPower(stacks, sleep ? PowerSystemSleeping3 : PowerSystemWorking);
  // The machine wakes whatever a device answers.
  if (!sleep) asleep_ = false;
  if (!NT_SUCCESS(status)) {
    *reply = StatusText(sleep ? "error: a device refused to sleep" : "error: a device failed to wake", status);
    return true;
  }
  asleep_ = sleep;
  *reply = sleep ? "asleep\n" : "awake\n";
  return true;
}

// stop-device: query-stop and stop, until start-device; cancel-stop: a
// stop queried and called off. Streams on a stopped device end.
bool DriverHost::Stop(const std::vector<std::string>& w, std::string* reply) {
  const std::string& verb = w[0];
  uint64_t id = w.size() == 2 ? InterfaceId(w[1]) : 0;
  if (!id) return *reply = "error: " + verb + " <interface>\n", true;
  bool stopped = stopped_.count(id) != 0;
  if ((verb == "start-device") != stopped)
    return *reply = stopped ? "error: the interface's devices are stopped (start-device)\n"
                            : "error: the interface's devices are not stopped\n",
           true;
  PDEVICE_OBJECT wave, gsif;
  {
    std::lock_guard<std::mutex> g(pnpLock_);
    wave = fdo_ && hostInterface_ == id ? pdo_ : nullptr;
    gsif = gsif_.pdo && gsif_.id == id ? gsif_.pdo : nullptr;
  }
  if (!wave && !gsif) return *reply = "error: no device on interface " + w[1] + "\n", true;
  NTSTATUS status = STATUS_SUCCESS;
  auto send = [&](PDEVICE_OBJECT pdo) {
    NTSTATUS s = verb == "stop-device"   ? zelq::nt::StopDevice(pdo)
                 : verb == "cancel-stop" ? zelq::nt::QueryStopThenCancel(pdo)
                                         : zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE);
    if (NT_SUCCESS(status)) status = s;
  };
  if (wave) {
    std::lock_guard<std::mutex> g(pnpLock_);
    if (verb == "stop-device") client_.WaveDevicesGoing("the device was stopped");
    send(wave);
  }
  if (gsif) {
    client_.ChangeGsifDevice(verb == "stop-device", [&] {
      std::lock_guard<std::mutex> g(pnpLock_);
      send(gsif);
    });
  }
  if (!NT_SUCCESS(status)) return *reply = StatusText("error: a driver refused (" + verb + ")", status), true;
  if (verb == "stop-device") stopped_.insert(id);
  if (verb == "start-device") stopped_.erase(id);
  *reply = verb == "stop-device"   ? "interface " + w[1] + "'s devices stopped\n"
           : verb == "cancel-stop" ? "stop called off: interface " + w[1] + "'s devices run on\n"
                                   : "interface " + w[1] + "'s devices started\n";
  return true;
}

// An interface as the front panel names it: its number in the list, or its id.
uint64_t DriverHost::InterfaceId(const std::string& word) {
  uint64_t n;
  if (!ParseDecimal(word, 1, UINT64_MAX, &n)) return 0;
  return engine_->With([n](SimMachine& m) -> uint64_t {
    if (n <= m.Devices().Count()) return m.Devices().At(static_cast<uint32_t>(n - 1))->Id();
    SimDevice* d = m.Devices().Find(n);
    return d ? d->Id() : 0;
  });
}

std::vector<DriverHost::WaveDevice> DriverHost::WaveDevices() {
  std::vector<WaveDevice> out;
  std::lock_guard<std::mutex> g(pnpLock_);
  if (!fdo_) return out;
  for (const std::u16string& name : zelq::pc::Subdevices(fdo_)) {
    bool capture = name.find(u"Input") != std::u16string::npos;
    out.push_back({name, WaveFriendlyName(hostInterface_, name, capture), capture});
  }
  return out;
}

void DriverHost::WithWaveAdapter(const std::function<void(PDEVICE_OBJECT adapter)>& use) {
  std::lock_guard<std::mutex> g(pnpLock_);
  use(fdo_);
}

}  // namespace zelqbus
