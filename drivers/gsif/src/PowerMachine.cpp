// The power dispatch and the state machine that carries one power
// request: system requests become device requests of the physical device,
// device requests go down and change the device's state.
#include "Brolvane.h"

namespace brolvane {

namespace {

enum Event { kNewRequest = 0, kLowerDone = 1, kDeviceRequestDone = 2 };

constexpr NTSTATUS kNotChosen = -1;

struct PowerContext {
  GsifDeviceExtension* extension;
  PIRP irp;
  LONG state;
  NTSTATUS status;
  ULONG newDeviceState;
  ULONG previousDeviceState;
  UCHAR minor;
  bool held;  // the request holds the remove lock
};

// The action for each state and event; 0 where the event is not expected.
constexpr int kActions[12][3] = {
    {1, 0, 0},   // 0 initial
    {0, 4, 0},   // 1 system power-up sent down
    {0, 0, 10},  // 2 device power-up requested after a system power-up
    {0, 0, 11},  // 3 device power-down requested before a system power-down
    {0, 5, 0},   // 4 system power-down sent down
    {0, 12, 0},  // 5 device power-up sent down
    {0, 8, 0},   // 6 device power-down sent down
    {0, 0, 14},  // 7
    {0, 0, 15},  // 8
    {0, 16, 0},  // 9 device power-up query sent down
    {0, 18, 0},  // 10 device power-down query sent down
    {0, 0, 2},   // 11 device request being triaged
};
constexpr LONG kFinished = 12;

NTSTATUS Run(PowerContext* c, Event event);

PIO_STACK_LOCATION Location(PowerContext* c) { return IoGetCurrentIrpStackLocation(c->irp); }

bool SystemRequest(PowerContext* c) { return Location(c)->Parameters.Power.Type == SystemPowerState; }

// Whether the request's state is more powered than the current one.
bool Up(PowerContext* c) {
  const auto& p = Location(c)->Parameters.Power;
  if (p.Type == SystemPowerState) return static_cast<ULONG>(p.State.SystemState) < c->extension->systemPowerState;
  return static_cast<ULONG>(p.State.DeviceState) < c->extension->devicePowerState;
}

void ReportDeviceState(GsifDeviceExtension* e) {
  POWER_STATE s;
  s.DeviceState = static_cast<DEVICE_POWER_STATE>(e->devicePowerState);
  PoSetPowerState(e->device, DevicePowerState, s);
}

NTSTATUS LowerDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* c = static_cast<PowerContext*>(context);
  c->status = irp->IoStatus.Status;
  return Run(c, kLowerDone);
}

void DeviceRequestDone(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK result) {
  auto* c = static_cast<PowerContext*>(context);
  c->status = result->Status;
  Run(c, kDeviceRequestDone);
}

void CallLowerLater(PDEVICE_OBJECT, PVOID context) {
  auto** item = static_cast<void**>(context);
  auto* c = static_cast<PowerContext*>(item[0]);
  auto* work = static_cast<PIO_WORKITEM>(item[1]);
  PoCallDriver(c->extension->lowerDevice, c->irp);
  IoFreeWorkItem(work);
  ExFreePool(item);
}

// Sends the request down; with legacy power at a raised level, from a
// work item.
void SendDown(PowerContext* c) {
  IoCopyCurrentIrpStackLocationToNext(c->irp);
  IoSetCompletionRoutine(c->irp, LowerDone, c, TRUE, TRUE, TRUE);
  if (legacyPower && KeGetCurrentIrql() > PASSIVE_LEVEL) {
    PIO_WORKITEM work = IoAllocateWorkItem(c->extension->device);
    auto** item = static_cast<void**>(ExAllocatePool(NonPagedPool, 2 * sizeof(void*)));
    if (work && item) {
      item[0] = c;
      item[1] = work;
      IoQueueWorkItem(work, CallLowerLater, DelayedWorkQueue, item);
      return;
    }
    if (work) IoFreeWorkItem(work);
    if (item) ExFreePool(item);
  }
  PoCallDriver(c->extension->lowerDevice, c->irp);
}

NTSTATUS Run(PowerContext* c, Event event) {
  NTSTATUS answer = kNotChosen;
  GsifDeviceExtension* e = c->extension;
  int action = c->state >= 0 && c->state < kFinished ? kActions[c->state][event] : 0;
  for (;;) {
    switch (action) {
      case 1:
        IoMarkIrpPending(c->irp);
        answer = STATUS_PENDING;
        c->held = AcquireRemoveLock(e->removeLock);
        if (SystemRequest(c)) {
          if (Up(c)) {
            c->state = 1;
            action = 3;
          } else {
            c->state = 3;
            action = 6;
          }
        } else {
          c->state = 11;
          action = 2;
        }
        break;
      case 2:
        if (c->minor == IRP_MN_SET_POWER) {
          if (Up(c)) {
            c->state = 5;
            action = 3;
          } else {
            action = 13;
          }
        } else if (Up(c)) {
          c->state = 9;
          action = 3;
        } else {
          action = 17;
        }
        break;
      case 3:
        // The context may be gone once the request is down.
        SendDown(c);
        return answer;
      case 4:
        if (!NT_SUCCESS(c->status)) {
          action = 8;
          break;
        }
        if (c->minor == IRP_MN_SET_POWER) e->systemPowerState = Location(c)->Parameters.Power.State.SystemState;
        c->state = 2;
        answer = STATUS_MORE_PROCESSING_REQUIRED;
        action = 6;
        break;
      case 5:
        if (c->minor == IRP_MN_SET_POWER) e->systemPowerState = Location(c)->Parameters.Power.State.SystemState;
        action = 8;
        break;
      case 6: {
        SYSTEM_POWER_STATE s = Location(c)->Parameters.Power.State.SystemState;
        ULONG target = PowerDeviceD0;
        if (s != PowerSystemWorking) {
          ULONG mapped = s < PowerSystemMaximum ? ULONG{e->capabilities.DeviceState[s]} : ULONG{PowerDeviceD3};
          target = mapped > ULONG{PowerDeviceD3} ? mapped : ULONG{PowerDeviceD3};
        }
        c->newDeviceState = target;
        c->minor = Location(c)->MinorFunction;
        action = 7;
        break;
      }
      case 7: {
        if (legacyPower && c->newDeviceState == e->devicePowerState) {
          c->status = STATUS_SUCCESS;
          action = kActions[c->state][kDeviceRequestDone];
          break;
        }
        POWER_STATE target;
        target.DeviceState = static_cast<DEVICE_POWER_STATE>(c->newDeviceState);
        NTSTATUS status = PoRequestPowerIrp(e->physicalDevice, c->minor, target, DeviceRequestDone, c, nullptr);
        if (status == STATUS_PENDING) return answer;  // the context may be gone
        DbgPrint("PoRequestPowerIrp failed - %X\n", static_cast<unsigned>(status));
        c->status = status;
        action = 8;
        break;
      }
      case 8: {
        PoStartNextPowerIrp(c->irp);
        if (event == kLowerDone) {
          answer = c->status;
        } else {
          c->irp->IoStatus.Status = c->status;
          IoCompleteRequest(c->irp, IO_NO_INCREMENT);
        }
        if (c->held) ReleaseRemoveLock(e->removeLock);
        action = 9;
        break;
      }
      case 9:
        c->state = kFinished;
        ExFreePool(c);
        return answer;
      case 10:
        if (answer == kNotChosen) answer = STATUS_SUCCESS;
        action = 8;
        break;
      case 11:
        if (answer == kNotChosen) answer = STATUS_SUCCESS;
        if (!NT_SUCCESS(c->status)) {
          action = 8;
        } else {
          c->state = 4;
          action = 3;
        }
        break;
      case 12:
        if (!NT_SUCCESS(c->status) || c->minor == IRP_MN_QUERY_POWER) {
          action = 8;
          break;
        }
        c->previousDeviceState = e->devicePowerState;
        e->devicePowerState = Location(c)->Parameters.Power.State.DeviceState;
        ReportDeviceState(e);
        answer = STATUS_MORE_PROCESSING_REQUIRED;
        action = 15;
        break;
      case 13:
        action = 14;
        break;
      case 14: {
        c->state = 6;
        if (event == kDeviceRequestDone) answer = STATUS_SUCCESS;
        ULONG target = Location(c)->Parameters.Power.State.DeviceState;
        if (target > e->devicePowerState) {
          e->devicePowerState = target;
          ReportDeviceState(e);
        }
        action = 3;
        break;
      }
      case 15:
        if (event == kDeviceRequestDone) answer = STATUS_SUCCESS;
        action = 8;
        break;
      case 16:
        action = 8;
        break;
      case 17:
        c->state = 10;
        action = 3;
        break;
      case 18:
        if (c->status == STATUS_INVALID_PARAMETER) c->status = STATUS_SUCCESS;
        action = 8;
        break;
      default:
        // An event the state does not expect: the request still ends,
        // so its context and its hold on the remove lock do not stay.
        c->status = STATUS_UNSUCCESSFUL;
        if (c->state == 0) {
          PoStartNextPowerIrp(c->irp);
          c->irp->IoStatus.Status = STATUS_UNSUCCESSFUL;
          IoCompleteRequest(c->irp, IO_NO_INCREMENT);
          ExFreePool(c);
          return STATUS_UNSUCCESSFUL;
        }
        action = 8;
        break;
    }
  }
}

}  // namespace

NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
  GsifDeviceExtension* e = ExtensionOf(device);
  if (!AcquireRemoveLock(e->removeLock)) {
    PoStartNextPowerIrp(irp);
    return CompleteRequest(irp, STATUS_DELETE_PENDING);
  }
  RemoveLock* lock = e->removeLock;
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  UCHAR minor = location->MinorFunction;
  NTSTATUS status;
  if (minor == IRP_MN_SET_POWER || minor == IRP_MN_QUERY_POWER) {
    if (location->Parameters.Power.Type == SystemPowerState && minor == IRP_MN_SET_POWER) {
      SYSTEM_POWER_STATE s = location->Parameters.Power.State.SystemState;
      // A stopped or removed device offers nothing when the system wakes.
      if (s == PowerSystemWorking && e->pnpState == kStarted) RegisterGsif(device);
      else if (s == PowerSystemSleeping1 || s == PowerSystemShutdown) DisableGsif(device);
    }
    auto* c = static_cast<PowerContext*>(ExAllocatePool(NonPagedPool, sizeof(PowerContext)));
    if (!c) {
      DbgPrint("Can't allocate power context structure\n");
      PoStartNextPowerIrp(irp);
      status = CompleteRequest(irp, STATUS_INSUFFICIENT_RESOURCES);
    } else {
      RtlZeroMemory(c, sizeof *c);
      c->extension = e;
      c->irp = irp;
      c->minor = minor;
      status = Run(c, kNewRequest);
    }
  } else {
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    status = PoCallDriver(e->lowerDevice, irp);
  }
  ReleaseRemoveLock(lock);
  return status;
}

}  // namespace brolvane
