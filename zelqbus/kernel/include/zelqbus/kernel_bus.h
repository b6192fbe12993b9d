// The bus driver as the kernel drivers see it: the driver "ZelqFWA64" in
// the kernel stand-in, whose control device "\DosDevices\ZELQFWA64" answers
// control code 5 with the address of BusEntry, the call entry through which
// kernel sessions start, end, query their cookie and send commands to the
// engine. Records reach a kernel session by a call of the routine at byte 8
// of its block, at DISPATCH_LEVEL.
#pragma once
#include <cstdint>
#include <memory>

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

 private:
  explicit KernelBus(PDRIVER_OBJECT driver) : driver_(driver) {}
  PDRIVER_OBJECT driver_;
};

// The call entry: (session block, request, value, argument, 0) -> the
// request's answer; 0 when the bus driver is not loaded.
uint32_t BusEntry(void* block, uint32_t request, uint64_t value, uint64_t argument, uint64_t zero);

}  // namespace zelqbus
