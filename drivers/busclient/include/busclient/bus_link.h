// A kernel driver's reading of the bus link (BusLink.h) from the physical
// device it is loaded on.
#pragma once
#include "BusLink.h"
#include "wdm.h"

namespace busclient {

struct BusLinkRef {
  BusLink* link = nullptr;
  ULONG context = 0;
};

// The link of a physical device object; none when it has no extension.
BusLinkRef BusLinkOf(PDEVICE_OBJECT physicalDevice);

}  // namespace busclient
