// The simulated machine's kernel inside zelqbusd: the bus driver's kernel
// side, the wave driver on the interfaces, audio periods on the sample
// clock, and the doors the user's tools come in by: the wave service for
// zelqwave, the GSIF driver's hosts for zelqgsif, and the front panel's
// "record" and "feed".
//
// The bus driver numbers audio channels across every interface on the bus,
// so one wave adapter covers them all: it is loaded on the first interface
// that carries audio and rebuilt when interfaces come or go.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wdm.h"
#include "zelqbus/bus_engine.h"

namespace zelqbus {

class KernelHost {
 public:
  // Null with a reason when the bus driver's kernel side cannot load. The
  // GSIF driver (null: none) gets a device on the interface it serves, and
  // its hosts the door run/gsif.sock (gsifhost::Service).
  static std::unique_ptr<KernelHost> Start(std::shared_ptr<BusEngine> engine, PDRIVER_INITIALIZE waveDriver,
                                           PDRIVER_INITIALIZE gsifDriver, std::string* error);
  // Removes the devices, unloads the drivers, ends the wave service.
  ~KernelHost();

  // Follows the interfaces, then runs the periods the sample clock has moved past.
  void Tick();
  // The front panel's verbs of the host ("record", "feed"); false for others.
  bool HandleLine(const std::string& line, std::string* reply);

  class Impl;

 private:
  explicit KernelHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelqbus
