#include "zelqbusd/kernel_host.h"

#include "driver_host.h"
#include "gsif_device_door.h"
#include "gsifhost/service.h"
#include "panel_audio.h"
#include "wave_door.h"
#include "win32/errors.h"
#include "zelq/device_server.h"
#include "zelq/nt_host.h"
#include "zelqbus/door_line.h"
#include "zelqbus/kernel_bus.h"
#include "zelqbus/period_runner.h"

namespace zelqbus {

// The rooms put together: the drivers on the interfaces, the doors the
// programs come in by, and the periods on the sample clock with the front
// panel's recording and feed.
class KernelHost::Impl final : public DriverHost::Client {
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
    runner_->SetOutputs(
        [this](uint64_t frame, const PeriodShape& shape, const int32_t* area) { panel_.Output(frame, shape, area); });
    clockStart_ = engine_->With([](SimMachine& m) { return m.Clock().Samples(); });
    drivers_ = std::make_unique<DriverHost>(engine_, *bus_, *this);
    drivers_->Load(entry_, gsifEntry_);
    if (drivers_->GsifLoaded()) {
      gsifService_ = std::make_unique<gsifhost::Service>();
      if (!gsifService_->Start(error)) return false;
      gsifDoor_ =
          std::make_unique<zelq::DeviceServer>("VADUD60", std::make_shared<GsifDeviceDoor>(drivers_->GsifHandles()));
      if (gsifDoor_->Start() != ERROR_SUCCESS) {
        *error = "cannot serve \\\\.\\VADUD60";
        return false;
      }
    }
    waveDoor_ = std::make_unique<WaveDoor>(*drivers_);
    return waveDoor_->Start(error);
  }

  ~Impl() {
    // A tick under way (the front panel's thread moves the clock by hand)
    // ends before anything it uses goes.
    std::lock_guard<std::mutex> ticks(tickLock_);
    // The streams end and let the interface go before its device does, and
    // the programs' handles close: a removal waits for them.
    waveDoor_.reset();
    gsifService_.reset();
    gsifDoor_.reset();
    drivers_.reset();
    runner_.reset();
    bus_.reset();
  }

  // From the daemon's clock, or from the front panel's thread when the
  // clock is moved by hand.
  void Tick() {
    std::lock_guard<std::mutex> g(tickLock_);
    drivers_->Follow();
    struct Now {
      uint64_t samples;
      bool streaming;
    };
    Now at = engine_->With([](SimMachine& m) { return Now{m.Clock().Samples(), m.AudioRunning()}; });
    uint64_t now = at.samples - clockStart_;
    bool asleep = drivers_->Asleep();
    // Periods nobody streams in are not run: the daemon sleeps while audio
    // is idle and must not work through the idle time when streams start.
    if (!at.streaming || !streaming_ || asleep) runner_->SkipTo(now - now % kFramesPerBlock);
    streaming_ = at.streaming;
    if (!at.streaming || asleep) return;
    bool ran = false;
    while (runner_->Frame() + runner_->Shape().Frames() <= now || (runner_->Frame() == 0 && now > 0)) {
      if (runner_->RunPeriod() == 0) break;
      ran = true;
    }
    if (ran) waveDoor_->PeriodsRan();
  }

  bool HandleLine(const std::string& line, std::string* reply) {
    std::vector<std::string> w = SplitWords(line);
    if (w.empty()) return false;
    if (DriverHost::Takes(w[0])) {
      std::lock_guard<std::mutex> ticks(tickLock_);
      return drivers_->HandleLine(w, reply);
    }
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
  void WaveDevicesGoing(const std::string& why) override {
    if (waveDoor_) waveDoor_->EndStreams(why);
  }

  void ChangeGsifDevice(bool dropHosts, const std::function<void()>& change) override {
    if (gsifService_)
      gsifService_->Exclusive(dropHosts, change);
    else
      change();
  }

  std::shared_ptr<BusEngine> engine_;
  PDRIVER_INITIALIZE entry_;
  PDRIVER_INITIALIZE gsifEntry_;
  // The ticks against the devices' changes and the host's end.
  std::mutex tickLock_;
  std::unique_ptr<KernelBus> bus_;
  std::unique_ptr<PeriodRunner> runner_;
  uint64_t clockStart_ = 0;
  bool streaming_ = false;  // under tickLock_
  // The front panel's recording and feed; the runner calls it until reset.
  PanelAudio panel_;
  std::unique_ptr<DriverHost> drivers_;
  std::unique_ptr<gsifhost::Service> gsifService_;
  std::unique_ptr<zelq::DeviceServer> gsifDoor_;
  std::unique_ptr<WaveDoor> waveDoor_;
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
