/*
 * Runs the bus engine as a daemon. Start builds the engine, serves the bus device and then opens
 * the control server; Run moves the machine's clock until a stop is asked for; the destructor
 * takes these down again. A control line goes first to the extension, if one is set, and otherwise
 * to the front panel. A stop travels through an eventfd, which wakes the poll in Run from
 * whichever thread asked.
 */
#include "zelqbus/bus_daemon.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "DriverProtocol.h"
#include "PedalInterfaceClass.h"
#include "win32/errors.h"
#include "zelq/desktop.h"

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
    // The path takes 72 characters (17 of prefix, 16 hex digits, a separator and 38 for the braced
    // class id) and a terminator, so 96 bytes hold it.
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

BusDaemon::BusDaemon() : stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), announcer_(std::make_unique<Announcer>()) {}

BusDaemon::~BusDaemon() {
  // The control server goes first because its line handler uses the panel and the extension.
  control_.reset();
  if (device_) device_->Stop();
  // The engine is shared and may outlive this object, so it has to let go of the announcer before
  // the announcer is destroyed.
  if (engine_) engine_->With([](SimMachine& m) { m.SetObserver(nullptr); });
  if (stop_ >= 0) close(stop_);
}

bool BusDaemon::Start(const Options& options, std::string* error) {
  options_ = options;
  SimConfig config;
  if (!SimConfig::ForThisMachine(&config, error)) return false;
  engine_ = BusEngine::Create(config, error);
  if (!engine_) return false;
  // Set before the device is served, so that changes made by the first programs are already
  // announced.
  engine_->With([this](SimMachine& m) { m.SetObserver(announcer_.get()); });
  device_ = std::make_unique<zelq::DeviceServer>(kBusDeviceName, engine_);
  if (uint32_t e = device_->Start(); e != ERROR_SUCCESS) {
    *error = e == static_cast<uint32_t>(ERROR_ALREADY_EXISTS) ? "another zelqbusd serves the bus device"
                                                              : "cannot serve the bus device (error " +
                                                                    std::to_string(e) + ")";
    device_.reset();
    return false;
  }
  panel_ = std::make_unique<FrontPanel>(engine_);
  control_ = std::make_unique<ControlServer>([this](const std::string& line) {
    std::string reply;
    // Loaded once, so the same extension handles the line and gets the tick.
    Extension* extension = extension_.load();
    if (extension && extension->HandleLine(line, &reply)) return reply;
    reply = panel_->Run(line);
    // A clock moved by hand moves what runs on it.
    if (extension && options_.manualClock) extension->Tick();
    if (panel_->ShutdownAsked()) RequestStop();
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
  // An eventfd takes eight bytes. Run does not read the count back, so a stop asked for before Run
  // starts still ends its first poll.
  uint64_t one = 1;
  (void)!write(stop_, &one, sizeof one);
}

void BusDaemon::Run() {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  // Rounded up to whole milliseconds: 1500 microseconds wait 2 ms, and 500 wait 1 ms instead of 0,
  // which would spin. A manual clock waits without a limit, as only a stop matters then.
  int timeout = options_.manualClock ? -1 : static_cast<int>((options_.tickMicroseconds + 999) / 1000);
  for (;;) {
    pollfd p{stop_, POLLIN, 0};
    if (poll(&p, 1, timeout) > 0) return;
    if (options_.manualClock) continue;
    auto now = Clock::now();
    // The time passed is measured, not taken from the timeout, so a late or interrupted wait still
    // moves the clock by the right amount.
    engine_->Advance(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - last).count()));
    last = now;
    if (Extension* extension = extension_.load()) extension->Tick();
  }
}

}  // namespace zelqbus
