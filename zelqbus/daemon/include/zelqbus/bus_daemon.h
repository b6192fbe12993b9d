// zelqbusd: the bus engine for every program of the machine. It serves the
// bus device over the device socket, the front panel over its control
// socket, and keeps the sample clock with real time (unless told to leave
// the clock to the front panel's "advance"): brought to the present at every
// request, and moved every tick only while timecode runs.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "zelq/device_server.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/control_socket.h"
#include "zelqbus/front_panel.h"

namespace zelqbus {

class BusDaemon {
 public:
  // What runs beside the engine (the kernel host): front-panel verbs of its
  // own, and a tick each time the clock moved.
  class Extension {
   public:
    virtual ~Extension() = default;
    virtual bool HandleLine(const std::string& line, std::string* reply) = 0;
    virtual void Tick() = 0;
  };

  struct Options {
    bool manualClock = false;
    uint32_t tickMicroseconds = 5000;
  };

  BusDaemon();
  ~BusDaemon();

  // Loads the machine (the configuration file, else the default machine) and
  // serves the bus device. False with a reason, e.g. when another daemon
  // serves.
  bool Start(const Options& options, std::string* error);
  // Then, once the extension is set, the front panel: every verb is there
  // from its first answer. False with a reason; the bus device is let go.
  bool ServeFrontPanel(std::string* error);
  // Runs the clock until a stop is asked: RequestStop, or "shutdown" on the
  // front panel.
  void Run();
  // Async-signal-safe.
  void RequestStop();

  BusEngine& Engine() { return *engine_; }
  std::shared_ptr<BusEngine> SharedEngine() { return engine_; }
  // Not owned; set after Start, cleared before the extension goes.
  // The extension's Tick runs with the clock's, and once soon after this
  // so it can catch up with the machine as it is.
  void SetExtension(Extension* extension);

 private:
  Options options_;
  int stop_ = -1;
  int ticks_ = -1;  // set when the clock must be moved again
  std::shared_ptr<BusEngine> engine_;
  std::unique_ptr<FrontPanel> panel_;
  std::unique_ptr<zelq::DeviceServer> device_;
  std::unique_ptr<ControlServer> control_;
  class Announcer;
  std::unique_ptr<Announcer> announcer_;
  std::mutex extensionLock_;  // held while the extension is used
  Extension* extension_ = nullptr;
};

}  // namespace zelqbus
