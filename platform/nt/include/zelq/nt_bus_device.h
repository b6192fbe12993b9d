// A bus driver's physical device as the function drivers above it expect
// it to answer: Plug and Play requests (start with a chosen status, the
// capabilities with a device-state map, the stop and remove family; other
// requests keep their status) and power requests, completed at once or
// held until the test lets them complete. Tests load function drivers on
// it; a bus driver may answer its own devices' requests the same way.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wdm.h"

namespace zelq::nt {

// D0 when working, D3 in every sleeping state and at shutdown.
inline DEVICE_CAPABILITIES StandardCapabilities() {
  DEVICE_CAPABILITIES c{};
  c.DeviceState[PowerSystemWorking] = PowerDeviceD0;
  for (int s = PowerSystemSleeping1; s < PowerSystemMaximum; ++s) c.DeviceState[s] = PowerDeviceD3;
  return c;
}

struct BusDeviceAnswers {
  NTSTATUS start = STATUS_SUCCESS;
  NTSTATUS queryStop = STATUS_SUCCESS;
  NTSTATUS queryRemove = STATUS_SUCCESS;
  NTSTATUS cancel = STATUS_SUCCESS;  // both cancel requests
  // Copied into a capabilities query (its Size and Version stay).
  DEVICE_CAPABILITIES capabilities = StandardCapabilities();
  // Power requests: their answer, and whether they wait for CompleteHeldPower.
  NTSTATUS power = STATUS_SUCCESS;
  bool completePowerLater = false;
};

// Answers one request as the physical device (the dispatch routines of a
// bus driver call these); the status of the dispatch.
NTSTATUS AnswerPnp(const BusDeviceAnswers& answers, PIRP irp);
NTSTATUS AnswerPower(const BusDeviceAnswers& answers, PIRP irp);

class BusDevice {
 public:
  // A physical device of the stand-in's bus driver with a zeroed extension
  // of the size and the instance path.
  static std::unique_ptr<BusDevice> Create(ULONG extensionBytes, const std::u16string& instance);
  // The device goes (its function drivers removed themselves first).
  ~BusDevice();

  PDEVICE_OBJECT Device() const { return device_; }
  void* Extension() const { return device_->DeviceExtension; }
  // Change before sending requests, or from the test's own thread between them.
  void SetAnswers(const BusDeviceAnswers& answers);
  BusDeviceAnswers Answers() const;

  // "pnp 0x00 -> 0x00000000", "power set S4", "power query D3", oldest first.
  std::vector<std::string> Log() const;
  void ClearLog();
  // Power requests waiting for their completion.
  size_t HeldPower() const;
  // Completes the held requests at DISPATCH_LEVEL, as a bus driver's
  // interrupt path would, and those they lead to, until none is held.
  void CompleteHeldPower();

  struct Record;

 private:
  explicit BusDevice(PDEVICE_OBJECT device) : device_(device) {}
  PDEVICE_OBJECT device_;
};

}  // namespace zelq::nt
