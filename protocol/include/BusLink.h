// The bus link: the bus driver's object in the extension of the physical
// device a kernel driver is loaded on, and the sink through which it tells
// that driver when the interface goes away or comes back. The bus driver's
// kernel side is the link; each kernel driver is a sink.
//
// Both sides call these by name only, never by slot number.
#pragma once
#include <cstddef>

#include "win32/types.h"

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
