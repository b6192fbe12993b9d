/*
 * Lists the interfaces that offer one feature and tracks which of them is current. Enumeration
 * asks the driver for ids by index until it answers 0, drops those that fail a readiness, presence
 * or feature check, and reads a record for each one kept. The constructor needs at least one match
 * and throws without it, while a later refresh may leave the list empty; the current record then
 * stays as it was, but GetCurrentDevice throws instead of returning it.
 */
#include "I_FWCoreIO.h"

#include <cstring>
#include <utility>

#include "ApiRequests.h"
#include "DriverFlags.h"
#include "DriverText.h"

namespace {

// A driver that never ends its list must not hang the program: a FireWire
// bus has at most 63 nodes, so no index beyond that names an interface.
constexpr uint32_t kMaxDeviceIndex = 64;

// The interface's name holds 255 characters; capacity in bytes as sent.
constexpr size_t kDeviceStringUnits = 255;
constexpr uint32_t kDeviceStringCapacity = 255;

// The id stays 0 unless the driver writes through the reference, and 0 is what ends the
// enumeration.
uint64_t DeviceIdAt(uint32_t index) {
  uint64_t id = 0;
  BufferRef out{sizeof id, ApiAddress(&id)};
  CNSL_CALL(GetDeviceId, &out, index);
  return id;
}

bool Offers(uint64_t id, int32_t featureId) {
  // IsDevicePresent is asked only of an interface that is ready.
  return CNSL_CALL(IsDeviceReady, id) != 0 && CNSL_CALL(IsDevicePresent, id) != 0 &&
         CNSL_CALL(HasDeviceFeature, id, static_cast<uint32_t>(featureId)) != 0;
}

DeviceRecord ReadRecord(uint64_t id) {
  DeviceRecord record{};
  record.deviceId = id;
  char16_t text[kDeviceStringUnits] = {};
  BufferRef ref{kDeviceStringCapacity, ApiAddress(text)};
  CNSL_CALL(GetDeviceString, id, 0, &ref);
  NarrowDriverText(text, kDeviceStringUnits, record.name, sizeof record.name);
  record.modelCode = CNSL_CALL(GetDeviceModel, id);
  return record;
}

}  // namespace

void EnumerateDevices(std::vector<DeviceRecord>& list, int32_t featureId) {
  // Filled apart from the caller's list and moved over at the end, so a command that throws midway
  // leaves that list unchanged.
  std::vector<DeviceRecord> found;
  for (uint32_t index = 0; index < kMaxDeviceIndex; ++index) {
    uint64_t id = DeviceIdAt(index);
    if (id == 0) break;
    if (Offers(id, featureId)) found.push_back(ReadRecord(id));
  }
  list = std::move(found);
}

FWCoreDevice::FWCoreDevice(int32_t featureId, NoDeviceClient* noDevice) : featureId_(featureId) {
  EnumerateDevices(deviceList_, featureId_);
  if (deviceList_.empty()) {
    if (noDevice) noDevice->NoDeviceFound(featureId_);
    throw CnslError(ZELQ_SOURCE_FILE, __LINE__, kCnslNoDevice);
  }
  currentDevice_ = deviceList_.front();
  RefreshDeviceInfo();
}

FWCoreDevice::~FWCoreDevice() = default;

DeviceRecord FWCoreDevice::GetCurrentDevice() const {
  if (deviceList_.empty()) throw CnslError(ZELQ_SOURCE_FILE, __LINE__, kCnslNoDevice);
  return currentDevice_;
}

bool FWCoreDevice::UpdateDeviceList() {
  if ((ReadDriverFlags() & kFlagsKeptByRefresh) == 0) return false;
  EnumerateDevices(deviceList_, featureId_);
  if (!deviceList_.empty()) currentDevice_ = deviceList_.front();
  // Done after the enumeration: if that throws, the triggering flags stay set and the next call
  // tries again.
  ExchangeDriverFlags(kFlagsKeptByRefresh, kFlagRefreshSoon);
  return true;
}

void FWCoreDevice::ReloadDevices() {
  std::vector<DeviceRecord> now;
  EnumerateDevices(now, featureId_);
  // Only the counts are compared, so an equal count keeps the old list and the selection.
  if (now.size() == deviceList_.size()) return;
  EnumerateDevices(deviceList_, featureId_);
  if (!deviceList_.empty()) currentDevice_ = deviceList_.front();
}

// Returns 0 for an empty list too, so the result alone doesn't prove that an interface exists. A
// current record no longer listed is replaced by the first entry.
int32_t FWCoreDevice::CurrentDeviceIndex() {
  for (size_t i = 0; i < deviceList_.size(); ++i)
    if (deviceList_[i].deviceId == currentDevice_.deviceId) return static_cast<int32_t>(i);
  if (!deviceList_.empty()) currentDevice_ = deviceList_.front();
  return 0;
}

bool FWCoreDevice::SelectDevice(size_t index) {
  if (index >= deviceList_.size()) return false;
  currentDevice_ = deviceList_[index];
  return true;
}
