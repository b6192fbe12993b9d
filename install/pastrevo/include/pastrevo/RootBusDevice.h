// The bus driver's root-enumerated device node: the nodes left from earlier
// installations go, a new one is made and the bus package installed on it.
#pragma once
#include <string>

#include "pastrevo/SetupErrors.h"

namespace pastrevo {

// Removes every device node, present or not, of every class, whose first
// hardware ID is the bus's (compared without regard to case). Answers 0, or
// the error of the first node that could not be removed (the others are
// still tried).
DWORD RemoveStaleBusDevices(const std::u16string& busHardwareId);

// Opens "<Program Files>\ZELQ\Audio\ZELQBus\zelqbus.inf", finds its device,
// removes the stale bus nodes, creates and registers a new root node with
// that hardware ID and installs the package on it (forced). A failed step
// is reported and ends this step; a node made in this run whose driver could
// not be installed is removed again.
void InstallRootBusDevice(const std::u16string& programFiles, SetupErrorReporter& errors);

}  // namespace pastrevo
