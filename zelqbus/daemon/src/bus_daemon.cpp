#include "zelqbus/bus_daemon.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "DriverProtocol.h"
#include "PedalInterfaceClass.h"
#include "win32/errors.h"
#include "zelq/device_broadcast.h"

namespace zelqbus {

// Announces an interface's arrival and removal to the machine's programs as
// a device interface of the pedal's class (windows registered for it get
// WM_DEVICECHANGE), says it on the daemon's output, and says when a
// program's session ends.
class BusDaemon::Announcer : public MachineObserver {
 public:
  void InterfaceArrived(uint64_t device) override {
    Say("interface 0x%llX arrived", device);
    zelq::PublishDeviceInterfaceChange(kPedalInterfaceClass, true, InterfacePath(device));
  }
  void InterfaceRemoved(uint64_t device) override {
    Say("interface 0x%llX removed", device);
    zelq::PublishDeviceInterfaceChange(kPedalInterfaceClass, false, InterfacePath(device));
  }
  void SessionClosed(const std::string& program) override {
    std::printf("zelqbusd: session of %s closed\n", program.c_str());
    std::fflush(stdout);
  }

 private:
  static std::string InterfacePath(uint64_t device) {
    char path[96];
    std::snprintf(path, sizeof path, "\\\\?\\ZELQFW#PEDAL#%016llX#{6A1D3E58-0C94-4B27-9F8E-25B71C0D4A93}",
                  static_cast<unsigned long long>(device));
    return path;
  }
  static void Say(const char* format, uint64_t device) {
    std::printf("zelqbusd: ");
    std::printf(format, static_cast<unsigned long long>(device));
    std::printf("\n");
    std::fflush(stdout);
  }
};

BusDaemon::BusDaemon()
    : stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      ticks_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      announcer_(std::make_unique<Announcer>()) {}

BusDaemon::~BusDaemon() {
  // The device goes first: the front panel's hang-up on "shutdown" says
  // that a new daemon may serve.
  if (device_) device_->Stop();
  // Stopped before it goes: its thread's handler reaches it through control_.
  if (control_) control_->Stop();
  control_.reset();
  if (engine_) {
    engine_->SetTicksWanted(nullptr);
    engine_->With([](SimMachine& m) { m.SetObserver(nullptr); });
  }
  if (stop_ >= 0) close(stop_);
  if (ticks_ >= 0) close(ticks_);
}

bool BusDaemon::Start(const Options& options, std::string* error) {
  options_ = options;
  SimConfig config;
  if (!SimConfig::ForThisMachine(&config, error)) return false;
  engine_ = BusEngine::Create(config, error);
  if (!engine_) return false;
  engine_->With([this](SimMachine& m) { m.SetObserver(announcer_.get()); });
  if (!options.manualClock) {
    // The clock keeps up with real time whenever it is asked; it is moved
    // on its own only while timecode runs.
    engine_->FollowRealTime();
    engine_->SetTicksWanted([this] {
      uint64_t one = 1;
      (void)!write(ticks_, &one, sizeof one);
    });
  }
  device_ = std::make_unique<zelq::DeviceServer>(kBusDeviceName, engine_);
  if (uint32_t e = device_->Start(); e != ERROR_SUCCESS) {
    *error = e == static_cast<uint32_t>(ERROR_ALREADY_EXISTS)
                 ? "another zelqbusd serves the bus device"
                 : "cannot serve the bus device (error " + std::to_string(e) + ")";
    device_.reset();
    return false;
  }
  panel_ = std::make_unique<FrontPanel>(engine_);
  return true;
}

bool BusDaemon::ServeFrontPanel(std::string* error) {
  control_ = std::make_unique<ControlServer>([this](const std::string& line) {
    std::string reply;
    {
      std::lock_guard<std::mutex> g(extensionLock_);
      if (extension_ && extension_->HandleLine(line, &reply)) return reply;
    }
    reply = panel_->Run(line);
    // A clock moved by hand moves what runs on it.
    if (options_.manualClock) {
      std::lock_guard<std::mutex> g(extensionLock_);
      if (extension_) extension_->Tick();
    }
    if (panel_->ShutdownAsked()) {
      control_->HoldUntilStopped();
      RequestStop();
    }
    return reply;
  });
  if (!control_->Start(error)) {
    control_.reset();
    device_->Stop();
    return false;
  }
  return true;
}

void BusDaemon::RequestStop() {
  uint64_t one = 1;
  (void)!write(stop_, &one, sizeof one);
}

void BusDaemon::SetExtension(Extension* extension) {
  {
    // Once this returns, no line or tick uses the one it replaces.
    std::lock_guard<std::mutex> g(extensionLock_);
    extension_ = extension;
  }
  uint64_t one = 1;
  if (extension && ticks_ >= 0) (void)!write(ticks_, &one, sizeof one);
}

void BusDaemon::Run() {
  int tick = static_cast<int>((options_.tickMicroseconds + 999) / 1000);
  for (;;) {
    pollfd p[2] = {{stop_, POLLIN, 0}, {ticks_, POLLIN, 0}};
    int timeout = !options_.manualClock && engine_->NeedsTicks() ? tick : -1;
    if (poll(p, 2, timeout) < 0 && errno != EINTR) return;
    if (p[0].revents) return;
    if (p[1].revents) {
      uint64_t v;
      (void)!read(ticks_, &v, sizeof v);
    }
    if (options_.manualClock) continue;
    engine_->Tick();
    std::lock_guard<std::mutex> g(extensionLock_);
    if (extension_) extension_->Tick();
  }
}

}  // namespace zelqbus
