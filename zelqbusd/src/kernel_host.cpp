#include "zelqbusd/kernel_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <set>
#include <thread>

#include "gsifhost/service.h"
#include "win32/errors.h"
#include "zelq/device.h"
#include "zelq/device_server.h"
#include "panel_audio.h"
#include "zelq/machine.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelq/pc_host.h"
#include "zelq/text.h"
#include "zelqbus/control_socket.h"
#include "zelqbus/door_line.h"
#include "zelqbus/door_server.h"
#include "zelqbus/kernel_bus.h"
#include "zelqbus/period_runner.h"
#include "zelqbusd/wave_request.h"

namespace zelqbus {

namespace {

constexpr char16_t kServicePath[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Ostrelin64";
constexpr char16_t kClasses[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";
constexpr char16_t kRender[] = u"{65E8773E-8F56-11D0-A3B9-00A0C9223196}";
constexpr char16_t kCapture[] = u"{65E8773D-8F56-11D0-A3B9-00A0C9223196}";

NTSTATUS OpenKey(const std::u16string& path, bool create, HANDLE* key) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path.c_str());
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  if (!create) return ZwOpenKey(key, KEY_ALL_ACCESS, &oa);
  ULONG how;
  return ZwCreateKey(key, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_VOLATILE, &how);
}

std::u16string TextValue(const std::u16string& path, const char16_t* valueName) {
  HANDLE key;
  if (!NT_SUCCESS(OpenKey(path, false, &key))) return {};
  UNICODE_STRING value;
  RtlInitUnicodeString(&value, valueName);
  alignas(8) UCHAR buffer[600];
  ULONG length;
  NTSTATUS status = ZwQueryValueKey(key, &value, KeyValuePartialInformation, buffer, sizeof buffer, &length);
  ZwClose(key);
  if (!NT_SUCCESS(status)) return {};
  auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
  std::u16string text(reinterpret_cast<const char16_t*>(info->Data), info->DataLength / 2);
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

std::u16string InstanceOf(uint64_t interfaceId) {
  char text[40];
  std::snprintf(text, sizeof text, "ZELQBUS\\FWA\\%016llX", static_cast<unsigned long long>(interfaceId));
  return zelq::Utf16FromUtf8(text);
}

void Send(int fd, const std::string& text) { (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// What a wave pin takes, from its data range: "44100 or 48000 Hz, 2
// channels, 16/24/32-bit".
std::string Takes(const PCFILTER_DESCRIPTOR* filter) {
  if (!filter || filter->PinCount == 0) return "nothing";
  auto* pin = static_cast<const PCPIN_DESCRIPTOR*>(filter->Pins);
  for (ULONG i = 0; i < pin->KsPinDescriptor.DataRangesCount; ++i) {
    const KSDATARANGE* range = pin->KsPinDescriptor.DataRanges[i];
    if (range->FormatSize < sizeof(KSDATARANGE_AUDIO) || range->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
      continue;
    auto* audio = reinterpret_cast<const KSDATARANGE_AUDIO*>(range);
    std::string text = std::to_string(audio->MinimumSampleFrequency);
    if (audio->MaximumSampleFrequency != audio->MinimumSampleFrequency)
      text += " or " + std::to_string(audio->MaximumSampleFrequency);
    text += " Hz, " + std::to_string(audio->MaximumChannels);
    text += audio->MaximumChannels == 1 ? " channel, " : " channels, ";
    std::string bits;
    for (ULONG b = std::max<ULONG>(8, (audio->MinimumBitsPerSample + 7) / 8 * 8); b <= audio->MaximumBitsPerSample;
         b += 8)
      bits += (bits.empty() ? "" : "/") + std::to_string(b);
    return text + bits + "-bit";
  }
  return "nothing";
}

// \\.\VADUD60 for the user's programs: each handle is a file object on the
// GSIF driver's device, opened and closed as the I/O manager does it (the
// device's security, then create and close requests down its stack), so
// the driver counts it and a removal waits until it is closed.
class GsifDeviceDoor final : public zelq::DeviceProvider {
 public:
  // `open` counts the handles the programs hold.
  explicit GsifDeviceDoor(std::shared_ptr<std::atomic<int>> open) : open_(std::move(open)) {}

  std::unique_ptr<zelq::DeviceConnection> Open(std::shared_ptr<zelq::DeviceCaller>, uint32_t* error) override {
    zelq::nt::Requester who;
    who.administrator = zelq::MachineSetting("user.admin", "1") == "1";
    PFILE_OBJECT file;
    NTSTATUS status = zelq::nt::OpenDevice(u"\\DosDevices\\VADUD60", who, &file);
    if (!NT_SUCCESS(status)) {
      *error = status == STATUS_OBJECT_NAME_NOT_FOUND                              ? ERROR_FILE_NOT_FOUND
               : status == STATUS_ACCESS_DENIED || status == STATUS_DELETE_PENDING ? ERROR_ACCESS_DENIED
                                                                                   : ERROR_GEN_FAILURE;
      return nullptr;
    }
    return std::make_unique<Handle>(file, open_);
  }

 private:
  class Handle final : public zelq::DeviceConnection {
   public:
    Handle(PFILE_OBJECT file, std::shared_ptr<std::atomic<int>> open) : file_(file), open_(std::move(open)) { ++*open_; }
    ~Handle() override {
      zelq::nt::CloseDevice(file_);
      --*open_;
    }
    // The driver serves no request of its own.
    uint32_t Control(uint32_t, uint64_t, uint32_t, uint64_t, uint32_t, uint32_t*) override {
      return ERROR_INVALID_FUNCTION;
    }

   private:
    PFILE_OBJECT file_;
    std::shared_ptr<std::atomic<int>> open_;
  };

  std::shared_ptr<std::atomic<int>> open_;
};

}  // namespace

class KernelHost::Impl {
 public:
  Impl(std::shared_ptr<BusEngine> engine, PDRIVER_INITIALIZE entry, PDRIVER_INITIALIZE gsifEntry)
      : engine_(std::move(engine)), entry_(entry), gsifEntry_(gsifEntry) {}

  bool Start(std::string* error) {
    zelq::nt::BootMachine();
    bus_ = KernelBus::Load(engine_);
    if (!bus_) {
      *error = "the bus driver's kernel side cannot load";
      return false;
    }
    runner_ = std::make_unique<PeriodRunner>(engine_);
    runner_->SetInputs([this](uint64_t frame, uint32_t channel) { return panel_.Input(frame, channel); });
    runner_->SetOutputs([this](uint64_t frame, const PeriodShape& shape, const int32_t* area) {
      panel_.Output(frame, shape, area);
    });
    clockStart_ = engine_->With([](SimMachine& m) { return m.Clock().Samples(); });
    if (!NT_SUCCESS(zelq::nt::LoadDriver(u"Ostrelin64", entry_, &driver_))) driver_ = nullptr;
    if (gsifEntry_) {
      if (!NT_SUCCESS(zelq::nt::LoadDriver(u"Brolvane64", gsifEntry_, &gsifDriver_))) {
        gsifDriver_ = nullptr;
        std::fprintf(stderr, "zelqbusd: the GSIF driver did not load\n");
      } else {
        gsifService_ = std::make_unique<gsifhost::Service>();
        if (!gsifService_->Start(error)) return false;
        gsifDoor_ = std::make_unique<zelq::DeviceServer>("VADUD60", std::make_shared<GsifDeviceDoor>(gsifHandles_));
        if (gsifDoor_->Start() != ERROR_SUCCESS) {
          *error = "cannot serve \\\\.\\VADUD60";
          return false;
        }
      }
    }
    return StartService(error);
  }

  ~Impl() {
    // A tick under way (the front panel's thread moves the clock by hand)
    // ends before anything it uses goes.
    std::lock_guard<std::mutex> ticks(tickLock_);
    door_.Stop();
    // The streams end and let the interface go before its device does, and
    // the programs' handles close: a removal waits for them.
    gsifService_.reset();
    gsifDoor_.reset();
    if (gsifRemoval_.joinable()) gsifRemoval_.join();
    std::lock_guard<std::mutex> g(pnpLock_);
    if (gsif_.pdo) {
      zelq::nt::RemoveDevice(gsif_.pdo);
      bus_->DeletePhysicalDevice(gsif_.pdo);
      gsif_ = {};
    }
    RemoveAdapter();
    if (driver_) zelq::nt::UnloadDriver(driver_);
    // Its unload waits a second on the kernel's clock.
    if (gsifDriver_) zelq::nt::UnloadDriver(gsifDriver_);
    runner_.reset();
    bus_.reset();
  }

  // From the daemon's clock, or from the front panel's thread when the
  // clock is moved by hand.
  void Tick() {
    std::lock_guard<std::mutex> g(tickLock_);
    Follow();
    FollowGsif();
    struct Now {
      uint64_t samples;
      bool streaming;
    };
    Now at = engine_->With([](SimMachine& m) { return Now{m.Clock().Samples(), m.AudioRunning()}; });
    uint64_t now = at.samples - clockStart_;
    // Periods nobody streams in are not run: the daemon sleeps while audio
    // is idle and must not work through the idle time when streams start.
    if (!at.streaming || !streaming_ || asleep_) {
      runner_->SkipTo(now - now % kFramesPerBlock);
    }
    streaming_ = at.streaming;
    if (!at.streaming || asleep_) return;
    while (runner_->Frame() + runner_->Shape().Frames() <= now || (runner_->Frame() == 0 && now > 0)) {
      if (runner_->RunPeriod() == 0) break;
    }
  }

  bool HandleLine(const std::string& line, std::string* reply) {
    std::vector<std::string> w = SplitWords(line);
    if (w.empty()) return false;
    if (w[0] == "sleep" || w[0] == "wake") return Power(w, reply);
    if (w[0] == "stop-device" || w[0] == "cancel-stop" || w[0] == "start-device") return Stop(w, reply);
    if (w[0] != "record" && w[0] != "feed") return false;
    PanelAudio::Machine machine = engine_->With([](SimMachine& m) {
      PanelAudio::Machine facts;
      facts.rate = m.Rates().Rate();
      for (uint32_t i = 0; m.Rates().RateAt(i); ++i) facts.rates.push_back(m.Rates().RateAt(i));
      facts.inputs = static_cast<uint32_t>(m.Devices().Channels(false).size());
      return facts;
    });
    return panel_.HandleLine(line, machine, reply);
  }

 private:
  // The adapter follows the interfaces: it lives on the first one that
  // carries audio and is rebuilt when the channels change.
  void Follow() {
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
      if (!outs.empty()) s.first = outs.front().first->Id();
      else if (!ins.empty()) s.first = ins.front().first->Id();
      return s;
    });
    std::lock_guard<std::mutex> g(pnpLock_);
    if (seen.first == hostInterface_ && seen.inputs == inputs_ && seen.outputs == outputs_) return;
    // A pin of the devices that go would wait for ever on a stream no period reaches.
    EndWaveStreams(pdo_ && seen.first == hostInterface_ ? "the wave devices were rebuilt: an interface came or went"
                                                        : "the interface went away");
    if (pdo_ && seen.first == hostInterface_) {
      // Another interface came or went: the same adapter, rebuilt.
      zelq::nt::SendPnp(pdo_, IRP_MN_STOP_DEVICE);
      Say("wave devices rebuilt on interface %016llX", hostInterface_);
      zelq::nt::SendPnp(pdo_, IRP_MN_START_DEVICE);
    } else {
      if (pdo_) bus_->InterfaceOffline(pdo_);
      RemoveAdapter();
      if (seen.first) AddAdapter(seen.first);
    }
    inputs_ = seen.inputs;
    outputs_ = seen.outputs;
  }

  void AddAdapter(uint64_t interfaceId) {
    if (!driver_) return;
    HANDLE key;
    if (NT_SUCCESS(OpenKey(std::u16string(kServicePath) + u"\\Enum", true, &key))) {
      UNICODE_STRING value;
      RtlInitUnicodeString(&value, u"0");
      std::u16string instance = InstanceOf(interfaceId);
      ZwSetValueKey(key, &value, 0, REG_SZ, instance.data(), static_cast<ULONG>((instance.size() + 1) * 2));
      ZwClose(key);
    }
    pdo_ = bus_->CreatePhysicalDevice(interfaceId);
    if (!pdo_) return;
    hostInterface_ = interfaceId;
    if (NT_SUCCESS(zelq::nt::AddDevice(driver_, pdo_))) {
      fdo_ = pdo_->AttachedDevice;
      NTSTATUS status = zelq::nt::SendPnp(pdo_, IRP_MN_START_DEVICE);
      Say(NT_SUCCESS(status) ? "wave devices started on interface %016llX" : "wave devices failed on interface %016llX",
          interfaceId);
    }
  }

  void RemoveAdapter() {
    if (!pdo_) return;
    if (fdo_) zelq::nt::SendPnp(pdo_, IRP_MN_REMOVE_DEVICE);
    bus_->DeletePhysicalDevice(pdo_);
    pdo_ = fdo_ = nullptr;
    hostInterface_ = 0;
    CheckPool();
  }

  // Both drivers allocate with the same tag: the pool is theirs to leave
  // empty only once neither has a device.
  void CheckPool() {
    if (pdo_ || gsif_.pdo) return;
    for (const std::string& leak : zelq::nt::PoolLeaks(ZelqPoolTag("ZELQ")))
      std::fprintf(stderr, "zelqbusd: a driver left pool: %s\n", leak.c_str());
  }

  struct Present {
    uint64_t id;
    bool present;
    bool operator==(const Present&) const = default;
  };

  // The GSIF driver has a physical device of its own on the interface it
  // serves: one at a time, as its device's name is fixed. The others are
  // offered it once, and again when the one it served goes. An unplugged
  // interface keeps the device while no other is there to take it; its
  // hosts' streams end either way, as no period reaches them.
  void FollowGsif() {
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
    gsifService_->Exclusive(leaving, [&] {
      std::lock_guard<std::mutex> g(pnpLock_);
      if (!removal && gsif_.pdo && served->present != gsif_.present) {
        gsif_.present = served->present;
        if (gsif_.present) {
          bool ready = bus_->InterfaceOnline(gsif_.pdo);
          Say(ready ? "GSIF device back on interface %016llX" : "GSIF device on interface %016llX waits to be opened",
              gsif_.id);
        } else {
          bus_->InterfaceOffline(gsif_.pdo);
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
  void RemoveGsif() {
    gsifService_->Exclusive(true, [&] {
      std::lock_guard<std::mutex> g(pnpLock_);
      if (gsif_.present) bus_->InterfaceOffline(gsif_.pdo);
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

  void FinishGsifRemoval(PDEVICE_OBJECT pdo, uint64_t id) {
    zelq::nt::SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
    std::lock_guard<std::mutex> g(pnpLock_);
    bus_->DeletePhysicalDevice(pdo);
    Say("GSIF device removed from interface %016llX", id);
    gsifRefused_.clear();
    CheckPool();
  }


  void AddGsif(uint64_t interfaceId) {
    PDEVICE_OBJECT pdo = bus_->CreatePhysicalDevice(interfaceId);
    if (!pdo) return;
    if (!NT_SUCCESS(zelq::nt::AddDevice(gsifDriver_, pdo))) {
      // Its device's name is taken: the driver serves another interface.
      bus_->DeletePhysicalDevice(pdo);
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

  // On the error stream: the daemon's output is the programs' news.
  static void Say(const char* format, uint64_t id) {
    std::fprintf(stderr, "zelqbusd: ");
    std::fprintf(stderr, format, static_cast<unsigned long long>(id));
    std::fprintf(stderr, "\n");
  }

  // Sleep, wake and stops, as the power and Plug and Play managers make
  // them over the stacks on the interfaces: the wave adapter's and the GSIF
  // device's. No period runs while the machine sleeps, so a stream goes on
  // where it was once the machine wakes.
  bool Power(const std::vector<std::string>& w, std::string* reply) {
    bool sleep = w[0] == "sleep";
    if (w.size() != 1) return *reply = "error: sleep | wake\n", true;
    std::lock_guard<std::mutex> ticks(tickLock_);
    if (asleep_ == sleep) return *reply = sleep ? "error: the machine sleeps\n" : "error: the machine is awake\n", true;
    std::lock_guard<std::mutex> g(pnpLock_);
    std::vector<PDEVICE_OBJECT> stacks;
    if (fdo_) stacks.push_back(pdo_);
    if (gsif_.pdo) stacks.push_back(gsif_.pdo);
    NTSTATUS status = zelq::nt::SetSystemPower(stacks, sleep ? PowerSystemSleeping3 : PowerSystemWorking);
    // The machine wakes whatever a device answers.
    if (!sleep) asleep_ = false;
    if (!NT_SUCCESS(status)) {
      *reply = Status(sleep ? "error: a device refused to sleep" : "error: a device failed to wake", status);
      return true;
    }
    asleep_ = sleep;
    *reply = sleep ? "asleep\n" : "awake\n";
    return true;
  }

  // stop-device: query-stop and stop, until start-device; cancel-stop: a
  // stop queried and called off. Streams on a stopped device end.
  bool Stop(const std::vector<std::string>& w, std::string* reply) {
    const std::string& verb = w[0];
    uint64_t id = w.size() == 2 ? InterfaceId(w[1]) : 0;
    if (!id) return *reply = "error: " + verb + " <interface>\n", true;
    std::lock_guard<std::mutex> ticks(tickLock_);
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
      if (verb == "stop-device") EndWaveStreams("the device was stopped");
      send(wave);
    }
    if (gsif) {
      gsifService_->Exclusive(verb == "stop-device", [&] {
        std::lock_guard<std::mutex> g(pnpLock_);
        send(gsif);
      });
    }
    if (!NT_SUCCESS(status)) return *reply = Status("error: a driver refused (" + verb + ")", status), true;
    if (verb == "stop-device") stopped_.insert(id);
    if (verb == "start-device") stopped_.erase(id);
    *reply = verb == "stop-device"   ? "interface " + w[1] + "'s devices stopped\n"
             : verb == "cancel-stop" ? "stop called off: interface " + w[1] + "'s devices run on\n"
                                     : "interface " + w[1] + "'s devices started\n";
    return true;
  }

  // An interface as the front panel names it: its number in the list, or its id.
  uint64_t InterfaceId(const std::string& word) {
    uint64_t n;
    if (!ParseDecimal(word, 1, UINT64_MAX, &n)) return 0;
    return engine_->With([n](SimMachine& m) -> uint64_t {
      if (n <= m.Devices().Count()) return m.Devices().At(static_cast<uint32_t>(n - 1))->Id();
      SimDevice* d = m.Devices().Find(n);
      return d ? d->Id() : 0;
    });
  }

  static std::string Status(const std::string& what, NTSTATUS status) {
    char text[24];
    std::snprintf(text, sizeof text, " (0x%08X)\n", static_cast<unsigned>(status));
    return what + text;
  }

  // The wave service: zelqwave's door to the wave devices.
  bool StartService(std::string* error) {
    return door_.Start(
        "wave.sock", "the wave devices", [this](int fd, const std::string& line) { Serve(fd, line); }, error);
  }

  struct Device {
    std::u16string reference, friendly;
    bool capture;
  };

  std::vector<Device> Devices() {
    std::vector<Device> out;
    std::lock_guard<std::mutex> g(pnpLock_);
    if (!fdo_) return out;
    std::u16string instance = InstanceOf(hostInterface_);
    std::u16string mangled = instance;
    std::replace(mangled.begin(), mangled.end(), u'\\', u'#');
    for (const std::u16string& name : zelq::pc::Subdevices(fdo_)) {
      bool capture = name.find(u"Input") != std::u16string::npos;
      const char16_t* category = capture ? kCapture : kRender;
      std::u16string path = std::u16string(kClasses) + category + u"\\##?#" + mangled + u"#" + category + u"\\#" +
                            name + u"\\Device Parameters";
      out.push_back({name, TextValue(path, u"FriendlyName"), capture});
    }
    return out;
  }

  // Render and capture devices share their friendly names: the direction
  // asked picks. *other: only a device of the other direction has the name.
  bool Find(const std::string& wanted, bool capture, Device* device, bool* other) {
    std::u16string w = zelq::Utf16FromUtf8(wanted);
    *other = false;
    for (const Device& d : Devices()) {
      if (!zelq::EqualsNoCase(d.friendly, w) && !zelq::EqualsNoCase(d.reference, w)) continue;
      if (d.capture != capture) {
        *other = true;
        continue;
      }
      *device = d;
      return true;
    }
    return false;
  }

  // An open pin and who ends it: its connection's thread, or the host when
  // the pin's device goes (`ended` then says why).
  struct WaveStream {
    std::mutex lock;
    std::unique_ptr<zelq::pc::Pin> pin;
    std::string ended;
  };

  // Under pnpLock_.
  void EndWaveStreams(const std::string& why) {
    for (const std::shared_ptr<WaveStream>& stream : waveStreams_) {
      std::lock_guard<std::mutex> g(stream->lock);
      stream->pin.reset();
      stream->ended = "error: " + why + "\n";
    }
    waveStreams_.clear();
  }

  // The port is asked for the client's format as the system's audio stack
  // asks it: the miniport's intersection first, then the pin, whose stream
  // checks the format. "" when the stream runs (and ends with its device),
  // else why not.
  std::string OpenStream(const Device& device, const WaveRequest& request, const std::shared_ptr<WaveStream>& stream) {
    std::lock_guard<std::mutex> g(pnpLock_);
    if (!fdo_) return "no wave devices";
    std::string name = "\"" + request.device + "\"";
    std::string takes =
        name + (device.capture ? " records " : " plays ") + Takes(zelq::pc::Description(fdo_, device.reference));
    KSDATARANGE_AUDIO range{};
    range.DataRange = {sizeof range, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
                       KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    range.MaximumChannels = request.channels;
    // 32-bit containers carry at least 24 valid bits.
    range.MinimumBitsPerSample = request.bits == 32 ? 24 : request.bits;
    range.MaximumBitsPerSample = request.bits;
    range.MinimumSampleFrequency = range.MaximumSampleFrequency = request.rate;
    std::vector<uint8_t> answer;
    NTSTATUS status = zelq::pc::Intersect(fdo_, device.reference, 0, &range.DataRange, &answer);
    if (status == STATUS_NO_MATCH) return takes;
    if (!NT_SUCCESS(status) || answer.size() < sizeof(KSDATAFORMAT_WAVEFORMATEX)) {
      char text[40];
      std::snprintf(text, sizeof text, " (0x%08X)", static_cast<unsigned>(status));
      return name + " answered no format" + text;
    }
    WAVEFORMATEX offered;
    std::memcpy(&offered, answer.data() + sizeof(KSDATAFORMAT), sizeof offered);
    if (offered.nChannels != request.channels || offered.wBitsPerSample != request.bits) return takes;

    auto align = static_cast<USHORT>(request.channels * (request.bits / 8));
    KSDATAFORMAT_WAVEFORMATEX f{};
    f.DataFormat = {sizeof f, 0, align, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
                    KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    f.WaveFormatEx = {WAVE_FORMAT_PCM, request.channels, request.rate, request.rate * align, align, request.bits, 0};
    status = zelq::pc::Pin::Open(fdo_, device.reference, 0, &f.DataFormat, &stream->pin);
    if (status == STATUS_DEVICE_BUSY) return name + " is in use by another program";
    if (NT_SUCCESS(status)) status = stream->pin->SetState(KSSTATE_RUN);
    if (!NT_SUCCESS(status)) {
      stream->pin.reset();
      // The stream's format check refuses with "not implemented"; anything
      // else is no fault of the format.
      if (status == STATUS_NO_MATCH || status == STATUS_NOT_IMPLEMENTED) return takes;
      char text[48];
      std::snprintf(text, sizeof text, " did not start (0x%08X)", static_cast<unsigned>(status));
      return name + text;
    }
    waveStreams_.push_back(stream);
    return "";
  }

  void Serve(int fd, const std::string& line) {
    std::string error;
    WaveRequest request;
    if (!ParseWaveRequest(line, &request, &error)) {
      Send(fd, error);
      return;
    }
    if (request.verb == WaveRequest::Verb::List) {
      std::string text;
      for (const Device& d : Devices())
        text += std::string(d.capture ? "record" : "play") + "\t" + zelq::Utf8FromUtf16(d.reference) + "\t" +
                zelq::Utf8FromUtf16(d.friendly) + "\n";
      Send(fd, text);
      return;
    }
    bool play = request.verb == WaveRequest::Verb::Play;
    Device device;
    bool other;
    if (!Find(request.device, !play, &device, &other)) {
      Send(fd, other ? "error: \"" + request.device + (play ? "\" records only\n" : "\" plays only\n")
                     : "error: no wave device \"" + request.device + "\"\n");
      return;
    }
    auto stream = std::make_shared<WaveStream>();
    std::string refused = OpenStream(device, request, stream);
    if (!refused.empty()) {
      Send(fd, "error: " + refused + "\n");
      return;
    }
    Send(fd, "ok\n");
    size_t second = static_cast<size_t>(request.rate) * request.channels * (request.bits / 8);
    if (play) Play(fd, *stream, second);
    else Capture(fd, *stream, request.frames * request.channels * (request.bits / 8), 2 * second);
    std::lock_guard<std::mutex> g(pnpLock_);
    std::erase(waveStreams_, stream);
    std::lock_guard<std::mutex> s(stream->lock);
    stream->pin.reset();
  }

  // The client's socket for a millisecond: false once it closed its end
  // for good (the program ended or was killed), so its sound stops now.
  static bool Watch(int fd, short events, short* revents) {
    pollfd p{fd, events, 0};
    *revents = poll(&p, 1, 1) > 0 ? p.revents : 0;
    return !(*revents & (POLLHUP | POLLERR | POLLNVAL));
  }

  // The client's bytes until it shuts its side, then until the buffer has
  // played. Up to a second of them waits in the pin.
  void Play(int fd, WaveStream& stream, size_t secondBytes) {
    std::vector<uint8_t> chunk(16384);
    uint64_t total = 0, drainFrom = 0;
    bool all = false, draining = false;
    while (!Stopping()) {
      size_t pending;
      uint64_t serviced;
      {
        std::lock_guard<std::mutex> g(stream.lock);
        if (!stream.pin) return Send(fd, stream.ended);
        pending = stream.pin->Pending();
        serviced = stream.pin->Serviced();
      }
      short revents;
      if (!Watch(fd, !all && pending <= secondBytes ? POLLIN : 0, &revents)) return;
      if (revents & POLLIN) {
        ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n < 0) return;
        if (n == 0) all = true;
        std::lock_guard<std::mutex> g(stream.lock);
        if (n > 0 && stream.pin) stream.pin->Write(chunk.data(), static_cast<size_t>(n));
        total += static_cast<uint64_t>(std::max<ssize_t>(n, 0));
        continue;
      }
      if (!all || pending > 0) continue;
      // What was handed over last still sits in the cyclic buffer's two periods.
      if (!draining) drainFrom = serviced;
      draining = true;
      if (serviced >= drainFrom + 3) return Send(fd, "done " + std::to_string(total) + "\n");
    }
  }

  // A client that stops reading loses its stream once `limit` bytes wait
  // for it: the daemon does not hold a stream nobody takes.
  void Capture(int fd, WaveStream& stream, uint64_t bytes, size_t limit) {
    std::vector<uint8_t> chunk(16384);
    while (bytes > 0 && !Stopping()) {
      size_t n;
      {
        std::lock_guard<std::mutex> g(stream.lock);
        if (!stream.pin) return Send(fd, stream.ended);
        if (stream.pin->Pending() > limit) return;
        n = stream.pin->Read(chunk.data(), static_cast<size_t>(std::min<uint64_t>(bytes, chunk.size())));
      }
      short revents;
      if (n == 0 && !Watch(fd, 0, &revents)) return;
      for (size_t done = 0; done < n;) {
        ssize_t w = send(fd, chunk.data() + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
          done += static_cast<size_t>(w);
          continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        {
          std::lock_guard<std::mutex> g(stream.lock);
          if (!stream.pin || stream.pin->Pending() > limit) return;
        }
        if (Stopping() || !Watch(fd, POLLOUT, &revents)) return;
      }
      bytes -= n;
    }
  }

  bool Stopping() { return door_.Stopping(); }

  std::shared_ptr<BusEngine> engine_;
  PDRIVER_INITIALIZE entry_;
  PDRIVER_INITIALIZE gsifEntry_;
  std::unique_ptr<KernelBus> bus_;
  std::unique_ptr<PeriodRunner> runner_;
  uint64_t clockStart_ = 0;
  bool streaming_ = false;  // under tickLock_
  PDRIVER_OBJECT driver_ = nullptr;

  std::mutex tickLock_;
  std::mutex pnpLock_;  // the adapter's devices against pins opening and closing
  PDEVICE_OBJECT pdo_ = nullptr;
  PDEVICE_OBJECT fdo_ = nullptr;
  uint64_t hostInterface_ = 0;
  size_t inputs_ = 0, outputs_ = 0;
  std::vector<std::shared_ptr<WaveStream>> waveStreams_;

  // The GSIF driver and the device it has; the interfaces as last seen
  // (under tickLock_) and those it refused.
  PDRIVER_OBJECT gsifDriver_ = nullptr;
  std::unique_ptr<gsifhost::Service> gsifService_;
  struct GsifDevice {
    uint64_t id = 0;
    PDEVICE_OBJECT pdo = nullptr;
    bool present = false;
  } gsif_;
  std::vector<Present> gsifSeen_;
  std::set<uint64_t> gsifRefused_;
  std::unique_ptr<zelq::DeviceServer> gsifDoor_;
  std::shared_ptr<std::atomic<int>> gsifHandles_ = std::make_shared<std::atomic<int>>(0);
  std::thread gsifRemoval_;  // a removal that waits for the programs' handles
  std::atomic<bool> gsifRemoved_{false};

  bool asleep_ = false;                 // under tickLock_
  std::set<uint64_t> stopped_;          // interfaces whose devices are stopped, under tickLock_

  // The front panel's recording and feed; the runner calls it until reset.
  PanelAudio panel_;

  DoorServer door_;
};

KernelHost::KernelHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KernelHost::~KernelHost() = default;

std::unique_ptr<KernelHost> KernelHost::Start(std::shared_ptr<BusEngine> engine, PDRIVER_INITIALIZE waveDriver,
                                              PDRIVER_INITIALIZE gsifDriver, std::string* error) {
  auto impl = std::make_unique<Impl>(std::move(engine), waveDriver, gsifDriver);
  if (!impl->Start(error)) return nullptr;
  return std::unique_ptr<KernelHost>(new KernelHost(std::move(impl)));
}

void KernelHost::Tick() { impl_->Tick(); }
bool KernelHost::HandleLine(const std::string& line, std::string* reply) { return impl_->HandleLine(line, reply); }

}  // namespace zelqbus
