// The machine's device tree and INF store behind SetupAPI and newdev, for
// fixtures and for tests that look at what an installation did.
//
// Both live in MachineRoot()/setup and are shared by the machine's processes;
// every change is made under a lock and written whole.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "win32/guid.h"

namespace zelq {

struct DeviceProperty {
  uint32_t type = 0;           // REG_SZ, REG_MULTI_SZ, ...
  std::vector<uint8_t> bytes;  // exactly as stored
};

// One registered device node.
struct DeviceNode {
  std::string instanceId;  // "ROOT\ZELQBUS\0000" (UTF-8, no control characters)
  GUID classGuid{};
  bool present = true;                            // false: a node left from a device that is gone
  std::string driverInf;                          // the stored INF ("oem2.inf") installed on it, or empty
  std::map<uint32_t, DeviceProperty> properties;  // by SPDRP_ number
};

std::vector<DeviceNode> DeviceTree();
std::optional<DeviceNode> FindDeviceNode(const std::string& instanceId);
// Adds a node, or replaces the node of the same instance id (compared
// without regard to case). False for an empty id or one with control
// characters.
bool PutDeviceNode(const DeviceNode& node);

// A REG_MULTI_SZ property of UTF-16 texts: each with its NUL, then a final NUL.
DeviceProperty MultiSzProperty(const std::vector<std::u16string>& texts);
// A REG_SZ property: the text and its NUL.
DeviceProperty TextProperty(const std::u16string& text);
// The texts of a REG_SZ or REG_MULTI_SZ property, up to the first empty one;
// a last text without its terminator ends at the end of the bytes.
std::vector<std::u16string> PropertyTexts(const DeviceProperty& property);

// One INF of the store.
struct StoredInf {
  std::string oemName;        // "oem0.inf"
  std::string originalName;   // the file name it was copied from ("zelqbus.inf")
  std::string sourcePath;     // the Windows path it was copied from
  std::string mediaLocation;  // the source media location given, or empty
};
std::vector<StoredInf> InfStore();

// Makes the SetupAPI or newdev call of that name ("SetupDiCallClassInstaller",
// "UpdateDriverForPlugAndPlayDevicesW", ...) fail with the code, in every
// process of the machine, until it is set to 0.
void FailSetupCall(const std::string& function, uint32_t error);

}  // namespace zelq
