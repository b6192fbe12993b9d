// The bus link: the bus driver's object in the extension of the physical
// device a kernel driver is loaded on, and the sink through which it tells
// that driver when the interface goes away or comes back.
//
// Both sides call these by name only, never by slot number.
#pragma once
#include "wdm.h"

namespace busclient {

class HardwareSink {
 public:
  // The interface is back; the answer says whether the driver is ready again.
  virtual BOOLEAN HardwareOnline() = 0;
  // The interface is gone.
  virtual void HardwareOffline() = 0;

 protected:
  ~HardwareSink() = default;
};

class BusLink {
 public:
  // Operations the kernel drivers never call.
  virtual void Reserved0() = 0;
  virtual void Reserved1() = 0;
  virtual void Reserved2() = 0;
  virtual void Reserved3() = 0;
  // From now on the bus driver calls the sink (null: no sink).
  virtual void SetHardwareSink(ULONG context, HardwareSink* sink) = 0;
  // False when the driver starts its audio transfer, true once it stopped.
  virtual void SetTransferIdle(ULONG context, BOOLEAN idle) = 0;

 protected:
  ~BusLink() = default;
};

// Where the physical device's extension keeps the link and its context.
inline constexpr size_t kBusLinkOffset = 24;
inline constexpr size_t kBusLinkContextOffset = 32;

struct BusLinkRef {
  BusLink* link = nullptr;
  ULONG context = 0;
};

// The link of a physical device object; none when it has no extension.
BusLinkRef BusLinkOf(PDEVICE_OBJECT physicalDevice);

}  // namespace busclient
