// The Plug and Play and power managers as the kernel host plays them, and
// what tests read of them: request sequences, opening devices as a user,
// power requests and their audit, device interfaces.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wdm.h"

namespace zelq::nt {

// The manager's capabilities query: Size, Version 1, Address and UINumber
// unknown (all ones), every device state unspecified; then the request.
NTSTATUS QueryCapabilities(PDEVICE_OBJECT physicalDevice, DEVICE_CAPABILITIES* capabilities);
// Stop as the manager stops: QUERY_STOP, then STOP, or CANCEL_STOP when
// the query was refused (the refusal is the answer).
NTSTATUS StopDevice(PDEVICE_OBJECT physicalDevice);
// A stop the manager queried and then called off, as when another device
// of the same rebalance refused it: QUERY_STOP, then CANCEL_STOP whatever
// the query answered (a driver that agreed waits for it). The query's answer.
NTSTATUS QueryStopThenCancel(PDEVICE_OBJECT physicalDevice);
// Removal asked for: QUERY_REMOVE, then REMOVE, or CANCEL_REMOVE after a
// refusal (the answer).
NTSTATUS RemoveDevice(PDEVICE_OBJECT physicalDevice);
// The device vanished: SURPRISE_REMOVAL; REMOVE follows with RemoveDevice
// once the device's handles are closed, as the manager waits for them.
NTSTATUS SurpriseRemoval(PDEVICE_OBJECT physicalDevice);
// The physical device's instance path ("ZELQBUS\INTERFACE\1"), which its
// device interfaces are registered under.
void SetDeviceInstance(PDEVICE_OBJECT physicalDevice, const std::u16string& instance);

// Who opens a device from user mode.
struct Requester {
  bool system = false;
  bool administrator = false;
};
// Opens a named device as the I/O manager does for a user: its security
// and exclusivity checked, then IRP_MJ_CREATE to the top of its stack.
// STATUS_ACCESS_DENIED when the device's security does not grant the
// requester, or when an exclusive device is open already.
NTSTATUS OpenDevice(const std::u16string& name, const Requester& who, PFILE_OBJECT* file);
// IRP_MJ_CLOSE for the handle, then the file object goes.
NTSTATUS CloseDevice(PFILE_OBJECT file);

// One power request of the manager's or asked for by a driver.
struct PowerAudit {
  UCHAR minor = 0;
  POWER_STATE_TYPE type = SystemPowerState;
  POWER_STATE state{};
  bool askedByDriver = false;  // PoRequestPowerIrp
  bool done = false;
  NTSTATUS status = STATUS_PENDING;
  std::vector<PDEVICE_OBJECT> reached;        // in order: sent to by the manager or PoCallDriver
  std::map<PDEVICE_OBJECT, int> startedNext;  // PoStartNextPowerIrp per device
};
// Every power request since the last clear, oldest first.
std::vector<PowerAudit> PowerLog();
void ClearPowerLog();
// The next `count` PoRequestPowerIrp calls fail (STATUS_INSUFFICIENT_RESOURCES).
void FailPowerRequests(size_t count);
// The last state of the type a driver reported for the device, and how
// many reports it made.
POWER_STATE ReportedPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type);
size_t PowerStateReports(PDEVICE_OBJECT device);

// A power request sent by the manager to the top of a physical device's
// stack. Done once the request completed (maybe later, by the bus).
class PowerRequest {
 public:
  bool Done() const;
  NTSTATUS Status() const;  // STATUS_PENDING until done
  // Waits until done (someone else completes it); the status.
  NTSTATUS Wait();

  struct State;
  explicit PowerRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};
// System requests carry the action that goes with their state.
PowerRequest SendSystemPower(PDEVICE_OBJECT physicalDevice, UCHAR minor, SYSTEM_POWER_STATE state);
PowerRequest SendDevicePower(PDEVICE_OBJECT physicalDevice, UCHAR minor, DEVICE_POWER_STATE state);
// The system moves to a power state over every stack, as the manager moves
// it: to a sleeping state (or hibernation, or shutdown) QUERY_POWER to each
// stack, then SET_POWER to each; back to working SET_POWER only. Each request
// is waited for, with the device requests its drivers ask for on the way. A
// refused query calls the move off: the stacks queried so far are set to
// working again. The first refusal or failure is the answer.
NTSTATUS SetSystemPower(const std::vector<PDEVICE_OBJECT>& physicalDevices, SYSTEM_POWER_STATE state);

// Link names of the enabled interfaces of the class.
std::vector<std::u16string> EnabledDeviceInterfaces(const GUID& interfaceClass);
// The instance path a registered interface belongs to; empty when none.
std::u16string InterfaceInstance(const std::u16string& symbolicLinkName);

// Returns once every queued work item has run.
void WaitForWorkItems();
// Threads inside KeDelayExecutionThread.
size_t DelayingThreads();

}  // namespace zelq::nt
