// The drivers on the interfaces: loads the wave and GSIF drivers, follows
// the interfaces as the Plug and Play manager does (the wave adapter on the
// first interface that carries audio, the GSIF device on one interface at
// a time), and makes the machine's sleeps, wakes and device stops. Its
// owner calls it from one thread at a time; only WaveDevices and
// WithWaveAdapter come from the wave door's connections.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "wdm.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/kernel_bus.h"

namespace zelqbus {

class DriverHost {
 public:
  class Client {
   public:
    // Under the host's lock, before the wave devices go or stop: their
    // streams end, saying why.
    virtual void WaveDevicesGoing(const std::string& why) = 0;
    // Runs `change` to the GSIF device with no GSIF host call under way;
    // with `dropHosts`, the hosts' streams end first.
    virtual void ChangeGsifDevice(bool dropHosts, const std::function<void()>& change) = 0;

   protected:
    ~Client() = default;
  };

  struct WaveDevice {
    std::u16string reference, friendly;
    bool capture;
  };

  DriverHost(std::shared_ptr<BusEngine> engine, KernelBus& bus, Client& client);
  // Removes the devices (after a removal that waits for the programs'
  // handles) and unloads the drivers.
  ~DriverHost();
  DriverHost(const DriverHost&) = delete;
  DriverHost& operator=(const DriverHost&) = delete;

  // The GSIF driver's entry may be null (none).
  void Load(PDRIVER_INITIALIZE wave, PDRIVER_INITIALIZE gsif);
  bool GsifLoaded() const { return gsifDriver_ != nullptr; }
  // The programs' open handles on the GSIF device: its removal waits for them.
  const std::shared_ptr<std::atomic<int>>& GsifHandles() const { return gsifHandles_; }

  // Brings the devices to the interfaces as they are now.
  void Follow();
  // "sleep", "wake", "stop-device N", "cancel-stop N", "start-device N".
  static bool Takes(const std::string& verb);
  // False for other verbs.
  bool HandleLine(const std::vector<std::string>& words, std::string* reply);
  bool Asleep() const { return asleep_; }

  std::vector<WaveDevice> WaveDevices();
  // `use` gets the wave adapter's device (null when there is none) with no
  // device change under way.
  void WithWaveAdapter(const std::function<void(PDEVICE_OBJECT adapter)>& use);

 private:
  struct Present {
    uint64_t id;
    bool present;
    bool operator==(const Present&) const = default;
  };

  void FollowWave();
  void FollowGsif();
  void AddAdapter(uint64_t interfaceId);
  void RemoveAdapter();
  void CheckPool();
  void AddGsif(uint64_t interfaceId);
  void RemoveGsif();
  void FinishGsifRemoval(PDEVICE_OBJECT pdo, uint64_t id);
  bool Power(const std::vector<std::string>& w, std::string* reply);
  bool Stop(const std::vector<std::string>& w, std::string* reply);
  uint64_t InterfaceId(const std::string& word);

  std::shared_ptr<BusEngine> engine_;
  KernelBus& bus_;
  Client& client_;
  PDRIVER_OBJECT driver_ = nullptr;

  std::mutex pnpLock_;  // the devices against pins opening and closing
  PDEVICE_OBJECT pdo_ = nullptr;
  PDEVICE_OBJECT fdo_ = nullptr;
  uint64_t hostInterface_ = 0;
  size_t inputs_ = 0, outputs_ = 0;

  // The GSIF driver and the device it has; the interfaces as last seen and
  // those it refused.
  PDRIVER_OBJECT gsifDriver_ = nullptr;
  struct GsifDevice {
    uint64_t id = 0;
    PDEVICE_OBJECT pdo = nullptr;
    bool present = false;
  } gsif_;
  std::vector<Present> gsifSeen_;
  std::set<uint64_t> gsifRefused_;
  std::shared_ptr<std::atomic<int>> gsifHandles_ = std::make_shared<std::atomic<int>>(0);
  std::thread gsifRemoval_;  // a removal that waits for the programs' handles
  std::atomic<bool> gsifRemoved_{false};

  bool asleep_ = false;
  std::set<uint64_t> stopped_;  // interfaces whose devices are stopped
};

}  // namespace zelqbus
