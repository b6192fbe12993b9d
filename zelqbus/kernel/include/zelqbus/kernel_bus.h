// The bus driver as the kernel drivers see it: the driver "ZelqFWA64" in
// the kernel stand-in, whose control device "\DosDevices\ZELQFWA64" answers
// control code 5 with the address of BusEntry, the call entry through which
// kernel sessions start, end, query their cookie and send commands to the
// engine. Records reach a kernel session by a call of the routine at byte 8
// of its block, at DISPATCH_LEVEL.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wdm.h"
#include "zelqbus/bus_engine.h"

namespace zelqbus {

// How the control device answers code 5: with the entry, failing, with a
// zero address, or with the entry after pending the request.
enum class EntryAnswer { Entry, Fail, Zero, Pending };

class KernelBus {
 public:
  // Loads the driver over the engine; null when it cannot be loaded (one at
  // a time).
  static std::unique_ptr<KernelBus> Load(std::shared_ptr<BusEngine> engine);
  // Unloads: the device and its link go, the open sessions end.
  ~KernelBus();

  void SetEntryAnswer(EntryAnswer answer);

  // The physical device of an interface: its extension holds the bus link
  // (byte 24) and the link's context (byte 32). Deleted with DeletePhysicalDevice.
  PDEVICE_OBJECT CreatePhysicalDevice(uint64_t interfaceId);
  void DeletePhysicalDevice(PDEVICE_OBJECT device);
  // The sink a driver set on the interface's link, told at PASSIVE_LEVEL
  // with no lock of the bus driver held. Online answers the sink's answer
  // (false without a sink). A sink set while the interface is on the bus is
  // told it is online at once.
  void InterfaceOffline(PDEVICE_OBJECT device);
  bool InterfaceOnline(PDEVICE_OBJECT device);
  bool HasSink(PDEVICE_OBJECT device) const;
  // What drivers told the links: "idle 0" / "idle 1", oldest first.
  std::vector<std::string> TransferLog() const;

 private:
  explicit KernelBus(PDRIVER_OBJECT driver) : driver_(driver) {}
  PDRIVER_OBJECT driver_;
};

// One audio period to every kernel client that started its transfer and
// set a period callback: a record of type 0 with value at 56 and the areas'
// addresses at 64 (inputs) and 72 (outputs), delivered at DISPATCH_LEVEL.
// Under the engine's lock (BusEngine::With), so that no period reaches a
// client after its StopAudio or UnregisterClient returned. Answers the
// clients called.
uint32_t DeliverPeriod(SimMachine& machine, uint64_t value, void* inputArea, void* outputArea);

// The call entry: (session block, request, value, argument, 0) -> the
// request's answer; 0 when the bus driver is not loaded.
uint32_t BusEntry(void* block, uint32_t request, uint64_t value, uint64_t argument, uint64_t zero);

}  // namespace zelqbus
