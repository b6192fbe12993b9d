// What the SetupAPI and newdev calls share: the machine's device tree and INF
// store under their lock, and injected failures.
#pragma once
#include <string>
#include <vector>

#include "inf_parse.h"
#include "win32/types.h"
#include "zelq/devices.h"

namespace zelq::setup {

// The device tree and the INF store of the machine, read when made and held
// under the machine-wide lock for as long as the object lives.
class MachineDevices {
 public:
  MachineDevices();
  ~MachineDevices();
  MachineDevices(const MachineDevices&) = delete;
  MachineDevices& operator=(const MachineDevices&) = delete;

  std::vector<DeviceNode>& nodes() { return nodes_; }
  std::vector<StoredInf>& store() { return store_; }
  // The node of an instance id (compared without regard to case), or null.
  DeviceNode* Find(const std::string& instanceId);
  bool Remove(const std::string& instanceId);
  // Writes both tables back.
  void Save();

 private:
  int lock_ = -1;
  std::vector<DeviceNode> nodes_;
  std::vector<StoredInf> store_;
};

// When FailSetupCall set a failure for the call: sets it as the last error
// and answers true.
bool FailsByInjection(const char* function);

// Stores the INF as SetupCopyOEMInfW does. Answers 0 or the error code;
// *oemName gets the stored copy's file name whenever there is one.
DWORD StoreInf(MachineDevices& machine, const inf::Loaded& source, const std::string& mediaLocation, DWORD copyStyle,
               std::string* oemName);

}  // namespace zelq::setup
