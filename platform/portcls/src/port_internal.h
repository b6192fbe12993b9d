// The stand-in's own view of adapters and ports.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "portcls.h"
#include "zelq/counted.h"

namespace zelq::pc {

struct Registered {
  std::u16string name;
  PUNKNOWN unknown;  // the port, referenced
};

// At the start of every functional device's extension.
struct AdapterExtension {
  ULONG magic;
  PDEVICE_OBJECT physicalDevice;
  PDEVICE_OBJECT lowerDevice;
  PCPFNSTARTDEVICE start;
  ULONG maxObjects;
  DEVICE_POWER_STATE power;  // as the framework last set it
  struct Table {
    std::mutex lock;
    std::vector<Registered> entries;
  } * subdevices;
};

AdapterExtension* AdapterOf(PDEVICE_OBJECT functionalDevice);

// The wave-cyclic port as the host reaches it.
class WaveCyclicPort;
WaveCyclicPort* PortOf(PUNKNOWN unknown);
PMINIPORTWAVECYCLIC MiniportOf(WaveCyclicPort* port);
// A registration keeps the port; when it goes, the port lets its miniport go.
void SetRegistered(WaveCyclicPort* port, bool registered);
const PCFILTER_DESCRIPTOR* DescriptorOf(WaveCyclicPort* port);
// Counts open instances of a pin; false when the pin's limit is reached.
bool TakeInstance(WaveCyclicPort* port, ULONG pin, ULONG limit);
void DropInstance(WaveCyclicPort* port, ULONG pin);

// A referenced port of the device by name; null when none.
PUNKNOWN FindSubdevice(PDEVICE_OBJECT functionalDevice, const std::u16string& name);

}  // namespace zelq::pc
