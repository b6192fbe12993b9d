// The power manager: its own requests, the ones drivers ask for, and the
// audit of who started the next request for each.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "device_hooks.h"
#include "zelq/nt_pnp.h"

namespace zelq::nt {

// Shared by the PowerRequest that the host holds and the Pending of the request in flight, so
// either may go away first. Until done is set, status stays STATUS_PENDING.
struct PowerRequest::State {
  mutable std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  NTSTATUS status = STATUS_PENDING;
};

namespace {

// The last states a device reported through PoSetPowerState. Both start zeroed, and reports counts
// the two kinds together.
struct DeviceStates {
  POWER_STATE system{};
  POWER_STATE device{};
  size_t reports = 0;
};

// An audit in live is the same object as the one in log, so what happens to a request in flight
// shows up in its log entry. failRequests is used up by PoRequestPowerIrp alone; the host's sends
// ignore it.
struct Manager {
  std::mutex lock;
  std::map<PIRP, std::shared_ptr<PowerAudit>> live;
  std::vector<std::shared_ptr<PowerAudit>> log;
  std::map<PDEVICE_OBJECT, DeviceStates> states;
  size_t failRequests = 0;
};

// Never deleted, so it can still be used while statics are destroyed at exit.
Manager& TheManager() {
  static Manager* m = new Manager;
  return *m;
}

// What the manager keeps for one of its requests until it completes.
struct Pending {
  std::shared_ptr<PowerRequest::State> state;  // the host's requests
  PREQUEST_POWER_COMPLETE complete = nullptr;  // a driver's
  PVOID context = nullptr;
  PDEVICE_OBJECT target = nullptr;
  UCHAR minor = 0;
  POWER_STATE powerState{};
};

// The manager's own completion, above the top of the stack.
NTSTATUS Completed(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* p = static_cast<Pending*>(context);
  // Copied because the IRP is freed before the driver's callback gets to see the result.
  IO_STATUS_BLOCK result = irp->IoStatus;
  {
    Manager& m = TheManager();
    std::lock_guard<std::mutex> g(m.lock);
    // The entry must go before IoFreeIrp: a new request could get the same address, and this erase
    // would then hit its audit.
    if (auto it = m.live.find(irp); it != m.live.end()) {
      it->second->done = true;
      it->second->status = result.Status;
      m.live.erase(it);
    }
  }
  IoFreeIrp(irp);
  // Called with the manager's lock released, so the callback may itself request power or report a
  // state, both of which take that lock.
  if (p->complete) p->complete(p->target, p->minor, p->powerState, p->context, &result);
  if (p->state) {
    std::lock_guard<std::mutex> g(p->state->lock);
    p->state->done = true;
    p->state->status = result.Status;
    p->state->changed.notify_all();
  }
  delete p;
  // Stops the I/O manager from touching the IRP, which is already freed.
  return STATUS_MORE_PROCESSING_REQUIRED;
}

POWER_ACTION ActionFor(SYSTEM_POWER_STATE state) {
  switch (state) {
    case PowerSystemWorking:
      return PowerActionNone;
    case PowerSystemHibernate:
      return PowerActionHibernate;
    case PowerSystemShutdown:
      return PowerActionShutdown;
    default:
      return PowerActionSleep;
  }
}

// Sends a request of the manager's to the top of the stack; false when no
// request could be made.
bool Send(PDEVICE_OBJECT physicalDevice, UCHAR minor, POWER_STATE_TYPE type, POWER_STATE state, Pending* p,
          bool askedByDriver) {
  // On true, p belongs to Completed, which deletes it, possibly before this call returns. On false
  // nothing was sent and the caller still owns p.
  PDEVICE_OBJECT top = IoGetAttachedDevice(physicalDevice);
  PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
  if (!irp) return false;
  // The answer that stands if no driver in the stack sets a status.
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_POWER;
  next->MinorFunction = minor;
  next->Parameters.Power.Type = type;
  next->Parameters.Power.State = state;
  next->Parameters.Power.ShutdownType = type == SystemPowerState ? ActionFor(state.SystemState) : PowerActionNone;
  // Asks to be called on success, error and cancel alike; a missed completion would leak p and
  // leave a waiting host blocked.
  IoSetCompletionRoutine(irp, Completed, p, TRUE, TRUE, TRUE);
  auto audit = std::make_shared<PowerAudit>();
  audit->minor = minor;
  audit->type = type;
  audit->state = state;
  audit->askedByDriver = askedByDriver;
  // The top device is entered here because the first call goes through IoCallDriver, not the
  // recording PoCallDriver.
  audit->reached.push_back(top);
  {
    Manager& m = TheManager();
    std::lock_guard<std::mutex> g(m.lock);
    // Recorded before the send, as the request may complete inside IoCallDriver. Added afterwards,
    // the entry would stay in live under a freed IRP.
    m.live[irp] = audit;
    m.log.push_back(audit);
  }
  IoCallDriver(top, irp);
  return true;
}

PowerRequest SendFromHost(PDEVICE_OBJECT physicalDevice, UCHAR minor, POWER_STATE_TYPE type, POWER_STATE state) {
  auto s = std::make_shared<PowerRequest::State>();
  auto* p = new Pending;
  p->state = s;
  if (!Send(physicalDevice, minor, type, state, p, false)) {
    delete p;
    // No IRP will ever complete this request, so it is finished here and Wait returns at once. No
    // lock is needed while nobody else holds the state.
    s->done = true;
    s->status = STATUS_INSUFFICIENT_RESOURCES;
  }
  return PowerRequest(s);
}

}  // namespace

bool PowerRequest::Done() const {
  std::lock_guard<std::mutex> g(state_->lock);
  return state_->done;
}

NTSTATUS PowerRequest::Status() const {
  std::lock_guard<std::mutex> g(state_->lock);
  return state_->status;
}

NTSTATUS PowerRequest::Wait() {
  std::unique_lock<std::mutex> g(state_->lock);
  // Testing done under the lock also covers a request that completed before the wait began.
  state_->changed.wait(g, [&] { return state_->done; });
  return state_->status;
}

PowerRequest SendSystemPower(PDEVICE_OBJECT physicalDevice, UCHAR minor, SYSTEM_POWER_STATE state) {
  POWER_STATE s;
  s.SystemState = state;
  return SendFromHost(physicalDevice, minor, SystemPowerState, s);
}

PowerRequest SendDevicePower(PDEVICE_OBJECT physicalDevice, UCHAR minor, DEVICE_POWER_STATE state) {
  POWER_STATE s;
  s.DeviceState = state;
  return SendFromHost(physicalDevice, minor, DevicePowerState, s);
}

// Devices are handled one at a time, in the order given. Going to any state but working asks all
// of them first, and nothing is set unless all agree.
NTSTATUS SetSystemPower(const std::vector<PDEVICE_OBJECT>& physicalDevices, SYSTEM_POWER_STATE state) {
  if (state != PowerSystemWorking) {
    for (size_t i = 0; i < physicalDevices.size(); ++i) {
      NTSTATUS status = SendSystemPower(physicalDevices[i], IRP_MN_QUERY_POWER, state).Wait();
      if (NT_SUCCESS(status)) continue;
      // The one that refused is included. If the third of four refuses, i is 2: devices 0, 1 and 2
      // are set back to working, and the fourth hears nothing.
      for (size_t j = 0; j <= i; ++j) SendSystemPower(physicalDevices[j], IRP_MN_SET_POWER, PowerSystemWorking).Wait();
      return status;
    }
  }
  NTSTATUS answer = STATUS_SUCCESS;
  for (PDEVICE_OBJECT device : physicalDevices) {
    NTSTATUS status = SendSystemPower(device, IRP_MN_SET_POWER, state).Wait();
    // A failure does not stop the round; the rest are still set, and the first failure is the
    // answer.
    if (NT_SUCCESS(answer) && !NT_SUCCESS(status)) answer = status;
  }
  return answer;
}

// Returns copies, so later progress of a request does not show in them.
std::vector<PowerAudit> PowerLog() {
  Manager& m = TheManager();
  std::lock_guard<std::mutex> g(m.lock);
  std::vector<PowerAudit> copy;
  for (auto& a : m.log) copy.push_back(*a);
  return copy;
}

// Requests in flight keep their audits through live, but those no longer appear in the log.
void ClearPowerLog() {
  Manager& m = TheManager();
  std::lock_guard<std::mutex> g(m.lock);
  m.log.clear();
}

// Replaces whatever count was left rather than adding to it.
void FailPowerRequests(size_t count) {
  Manager& m = TheManager();
  std::lock_guard<std::mutex> g(m.lock);
  m.failRequests = count;
}

// A device that never reported gives a zeroed state and gets no entry.
POWER_STATE ReportedPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type) {
  Manager& m = TheManager();
  std::lock_guard<std::mutex> g(m.lock);
  auto it = m.states.find(device);
  if (it == m.states.end()) return POWER_STATE{};
  return type == SystemPowerState ? it->second.system : it->second.device;
}

size_t PowerStateReports(PDEVICE_OBJECT device) {
  Manager& m = TheManager();
  std::lock_guard<std::mutex> g(m.lock);
  auto it = m.states.find(device);
  return it == m.states.end() ? 0 : it->second.reports;
}

void ForgetPowerState(PDEVICE_OBJECT device) {
  Manager& m = TheManager();
  std::lock_guard<std::mutex> g(m.lock);
  m.states.erase(device);
}

}  // namespace zelq::nt

using zelq::nt::TheManager;

NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT physicalDevice, UCHAR minor, POWER_STATE state,
                           PREQUEST_POWER_COMPLETE complete, PVOID context, PIRP* irp) {
  if (irp) *irp = nullptr;
  if (minor != IRP_MN_SET_POWER && minor != IRP_MN_QUERY_POWER && minor != IRP_MN_WAIT_WAKE)
    return STATUS_INVALID_PARAMETER_2;
  {
    auto& m = TheManager();
    std::lock_guard<std::mutex> g(m.lock);
    // Comes after the check of minor, so an invalid request does not use up a planned failure.
    if (m.failRequests) {
      --m.failRequests;
      return STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  auto* p = new zelq::nt::Pending;
  p->complete = complete;
  p->context = context;
  p->target = physicalDevice;
  p->minor = minor;
  p->powerState = state;
  // Drivers' requests always go out as device power. The callback may already have run by the time
  // STATUS_PENDING is returned.
  if (!zelq::nt::Send(physicalDevice, minor, DevicePowerState, state, p, true)) {
    delete p;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_PENDING;
}

NTSTATUS PoCallDriver(PDEVICE_OBJECT device, PIRP irp) {
  {
    auto& m = TheManager();
    std::lock_guard<std::mutex> g(m.lock);
    // Noted before the call, since the IRP may be freed when it returns. IRPs the manager did not
    // send are passed on unrecorded.
    if (auto it = m.live.find(irp); it != m.live.end()) it->second->reached.push_back(device);
  }
  return IoCallDriver(device, irp);
}

void PoStartNextPowerIrp(PIRP irp) {
  // The device comes from the current stack location, so a driver must call this while the IRP is
  // still at its own location; otherwise another device is credited.
  PDEVICE_OBJECT device = IoGetCurrentIrpStackLocation(irp)->DeviceObject;
  auto& m = TheManager();
  std::lock_guard<std::mutex> g(m.lock);
  if (auto it = m.live.find(irp); it != m.live.end()) ++it->second->startedNext[device];
}

POWER_STATE PoSetPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type, POWER_STATE state) {
  auto& m = TheManager();
  std::lock_guard<std::mutex> g(m.lock);
  // The first report creates a zeroed entry, so the state returned as the previous one is then
  // zero.
  auto& s = m.states[device];
  ++s.reports;
  POWER_STATE& slot = type == SystemPowerState ? s.system : s.device;
  POWER_STATE before = slot;
  slot = state;
  return before;
}
