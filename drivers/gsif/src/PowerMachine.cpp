// The power dispatch and the state machine that carries one power
// request: system requests become device requests of the physical device,
// device requests go down and change the device's state.
#include <iterator>

#include "Brolvane.h"

namespace brolvane {

namespace {

// The values are the column numbers of kActions.
enum class Event { kNewRequest = 0, kLowerDone = 1, kDeviceRequestDone = 2 };

// Where a request stands. No action enters 7 or 8; their rows still say what
// the end of a device request would do there.
enum class State : LONG {
  // The values are the row numbers of kActions, so they run from 0 without a gap, and kFinished,
  // which has no row, stays last.
  kInitial = 0,
  kSystemUpSentDown = 1,
  kDeviceUpAfterSystemUp = 2,
  kDeviceDownBeforeSystemDown = 3,
  kSystemDownSentDown = 4,
  kDeviceUpSentDown = 5,
  kDeviceDownSentDown = 6,
  kDeviceDownAwaitingRequest = 7,
  kDeviceUpAwaitingRequest = 8,
  kQueryUpSentDown = 9,
  kQueryDownSentDown = 10,
  // Held only inside Run: the triage moves on to another state before the request is sent
  // anywhere.
  kTriaging = 11,
  kFinished = 12,  // the context is freed
};

// What Run does in one step. The table gives the first action for an event; after that each action
// names its successor until one of them returns.
enum class Action {
  kUnexpected = 0,
  kAccept = 1,
  kTriageDeviceRequest = 2,
  kSendDown = 3,
  kSystemUpDone = 4,
  kSystemDownDone = 5,
  kChooseDeviceState = 6,
  kRequestDeviceState = 7,
  kComplete = 8,
  kFree = 9,
  kDeviceStateAfterSystemUpDone = 10,
  kDeviceStateBeforeSystemDownDone = 11,
  kDeviceUpDone = 12,
  kDeviceDown = 13,
  kSendDeviceDown = 14,
  kDeviceUpFinished = 15,
  kQueryUpDone = 16,
  kSendQueryDown = 17,
  kQueryDownDone = 18,
};

// Marks that no action has picked a return value for Run yet, so later actions can fill one in
// without overwriting an earlier choice.
constexpr NTSTATUS kNotChosen = -1;

// Carries one request from DispatchPower through its completion callbacks. It is allocated there
// and freed by Run when the request ends, so whoever calls Run must not touch it afterwards.
struct PowerContext {
  GsifDeviceExtension* extension;
  PIRP irp;
  State state;
  // The latest result from the lower driver or from the device request; kComplete ends the request
  // with it.
  NTSTATUS status;
  ULONG newDeviceState;
  ULONG previousDeviceState;
  UCHAR minor;
  bool held;  // the request holds the remove lock
};

// The action for each state (row) and event (column).
constexpr Action kActions[][3] = {
    // kInitial
    {Action::kAccept, Action::kUnexpected, Action::kUnexpected},
    // kSystemUpSentDown
    {Action::kUnexpected, Action::kSystemUpDone, Action::kUnexpected},
    // kDeviceUpAfterSystemUp
    {Action::kUnexpected, Action::kUnexpected, Action::kDeviceStateAfterSystemUpDone},
    // kDeviceDownBeforeSystemDown
    {Action::kUnexpected, Action::kUnexpected, Action::kDeviceStateBeforeSystemDownDone},
    // kSystemDownSentDown
    {Action::kUnexpected, Action::kSystemDownDone, Action::kUnexpected},
    // kDeviceUpSentDown
    {Action::kUnexpected, Action::kDeviceUpDone, Action::kUnexpected},
    // kDeviceDownSentDown
    {Action::kUnexpected, Action::kComplete, Action::kUnexpected},
    // kDeviceDownAwaitingRequest
    {Action::kUnexpected, Action::kUnexpected, Action::kSendDeviceDown},
    // kDeviceUpAwaitingRequest
    {Action::kUnexpected, Action::kUnexpected, Action::kDeviceUpFinished},
    // kQueryUpSentDown
    {Action::kUnexpected, Action::kQueryUpDone, Action::kUnexpected},
    // kQueryDownSentDown
    {Action::kUnexpected, Action::kQueryDownDone, Action::kUnexpected},
    // kTriaging
    {Action::kUnexpected, Action::kUnexpected, Action::kTriageDeviceRequest},
};
// A state added before kFinished without a row breaks the build here. The order of the rows is not
// checked and must follow State by hand.
static_assert(std::size(kActions) == static_cast<size_t>(State::kFinished));

Action ActionFor(State state, Event event) {
  auto row = static_cast<LONG>(state);
  if (row < 0 || row >= static_cast<LONG>(State::kFinished)) return Action::kUnexpected;
  return kActions[row][static_cast<int>(event)];
}

// Declared early because Run reaches LowerDone and DeviceRequestDone through the requests it
// sends, and both call back into Run.
NTSTATUS Run(PowerContext* c, Event event);

PIO_STACK_LOCATION Location(PowerContext* c) { return IoGetCurrentIrpStackLocation(c->irp); }

bool SystemRequest(PowerContext* c) { return Location(c)->Parameters.Power.Type == SystemPowerState; }

// Whether the request's state is more powered than the current one.
bool Up(PowerContext* c) {
  const auto& p = Location(c)->Parameters.Power;
  // In both enumerations a smaller number means more power. With the device in D3 (4), a request
  // for D0 (1) is up, since 1 < 4; a request for the state already held is not up and takes the
  // down path.
  if (p.Type == SystemPowerState) return static_cast<ULONG>(p.State.SystemState) < c->extension->systemPowerState;
  return static_cast<ULONG>(p.State.DeviceState) < c->extension->devicePowerState;
}

void ReportDeviceState(GsifDeviceExtension* e) {
  POWER_STATE s;
  s.DeviceState = static_cast<DEVICE_POWER_STATE>(e->devicePowerState);
  PoSetPowerState(e->device, DevicePowerState, s);
}

// Runs when the lower driver has finished the request. Run's answer goes back to the I/O manager:
// STATUS_MORE_PROCESSING_REQUIRED keeps the request with this driver, anything else lets its
// completion go on.
NTSTATUS LowerDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* c = static_cast<PowerContext*>(context);
  c->status = irp->IoStatus.Status;
  return Run(c, Event::kLowerDone);
}

// Runs when the device request made by kRequestDeviceState has ended; the context is that of the
// system request waiting for it. Nobody receives Run's answer here, so Run itself must complete
// the system request or send it down.
void DeviceRequestDone(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK result) {
  auto* c = static_cast<PowerContext*>(context);
  c->status = result->Status;
  Run(c, Event::kDeviceRequestDone);
}

// Everything needed is read out of the item first, because the context may be freed as soon as
// PoCallDriver has the request.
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
  // The next driver gets a copy of the stack location, which leaves this driver's own location in
  // place for the completion routine and for Location afterwards.
  IoCopyCurrentIrpStackLocationToNext(c->irp);
  // Called on success, error and cancellation alike; otherwise a failed request would leave its
  // context and its lock hold behind.
  IoSetCompletionRoutine(c->irp, LowerDone, c, TRUE, TRUE, TRUE);
  // Work items run at PASSIVE_LEVEL. If either allocation fails, the other is given back and the
  // request goes down directly from here.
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

// Looks up the first action and then loops, each case naming the next, until the request is sent
// on, waits for a device request or is freed. The event stays the one that started this call, even
// after several actions, and kComplete relies on that to know who holds the request.
NTSTATUS Run(PowerContext* c, Event event) {
  NTSTATUS answer = kNotChosen;
  GsifDeviceExtension* e = c->extension;
  Action action = ActionFor(c->state, event);
  for (;;) {
    switch (action) {
      case Action::kAccept:
        // DispatchPower returns STATUS_PENDING for this request, so it must be marked before
        // anything can complete it.
        IoMarkIrpPending(c->irp);
        answer = STATUS_PENDING;
        // A second hold besides DispatchPower's, which ends when the dispatch returns; this one
        // lasts until kComplete. held remembers whether there is anything to release.
        c->held = AcquireRemoveLock(e->removeLock);
        if (SystemRequest(c)) {
          // Going up, the system request goes down first and the device follows. Going down, the
          // device is lowered first and the system request goes down after it.
          if (Up(c)) {
            c->state = State::kSystemUpSentDown;
            action = Action::kSendDown;
          } else {
            c->state = State::kDeviceDownBeforeSystemDown;
            action = Action::kChooseDeviceState;
          }
        } else {
          c->state = State::kTriaging;
          action = Action::kTriageDeviceRequest;
        }
        break;
      case Action::kTriageDeviceRequest:
        if (c->minor == IRP_MN_SET_POWER) {
          if (Up(c)) {
            c->state = State::kDeviceUpSentDown;
            action = Action::kSendDown;
          } else {
            action = Action::kDeviceDown;
          }
        } else if (Up(c)) {
          c->state = State::kQueryUpSentDown;
          action = Action::kSendDown;
        } else {
          action = Action::kSendQueryDown;
        }
        break;
      case Action::kSendDown:
        // The context may be gone once the request is down.
        SendDown(c);
        return answer;
      case Action::kSystemUpDone:
        if (!NT_SUCCESS(c->status)) {
          action = Action::kComplete;
          break;
        }
        // A query only asks, so the recorded system state changes for a set request alone.
        if (c->minor == IRP_MN_SET_POWER) e->systemPowerState = Location(c)->Parameters.Power.State.SystemState;
        c->state = State::kDeviceUpAfterSystemUp;
        // Holds the system request back from completing while the device request runs;
        // DeviceRequestDone later leads to kComplete, which completes it.
        answer = STATUS_MORE_PROCESSING_REQUIRED;
        action = Action::kChooseDeviceState;
        break;
      case Action::kSystemDownDone:
        if (c->minor == IRP_MN_SET_POWER) e->systemPowerState = Location(c)->Parameters.Power.State.SystemState;
        action = Action::kComplete;
        break;
      case Action::kChooseDeviceState: {
        SYSTEM_POWER_STATE s = Location(c)->Parameters.Power.State.SystemState;
        ULONG target = PowerDeviceD0;
        // D0 for a working system, otherwise at least D3, whatever the capabilities say: a sleep
        // state mapped to D2 (3) is raised to D3 (4). A state past the end of the capabilities
        // table also gives D3 instead of an index out of range.
        if (s != PowerSystemWorking) {
          ULONG mapped = s < PowerSystemMaximum ? ULONG{e->capabilities.DeviceState[s]} : ULONG{PowerDeviceD3};
          target = mapped > ULONG{PowerDeviceD3} ? mapped : ULONG{PowerDeviceD3};
        }
        c->newDeviceState = target;
        // A query for the system becomes a query for the device, and a set becomes a set.
        c->minor = Location(c)->MinorFunction;
        action = Action::kRequestDeviceState;
        break;
      }
      case Action::kRequestDeviceState: {
        // The device is already there, so no request is made and the machine goes on as if one had
        // succeeded. The action is looked up in the device request's column, but event keeps its
        // value.
        if (legacyPower && c->newDeviceState == e->devicePowerState) {
          c->status = STATUS_SUCCESS;
          action = ActionFor(c->state, Event::kDeviceRequestDone);
          break;
        }
        POWER_STATE target;
        target.DeviceState = static_cast<DEVICE_POWER_STATE>(c->newDeviceState);
        // The new request enters at the top of the device's stack, so it comes through
        // DispatchPower too, as a device request with a context of its own.
        NTSTATUS status = PoRequestPowerIrp(e->physicalDevice, c->minor, target, DeviceRequestDone, c, nullptr);
        // STATUS_PENDING is the success answer, and DeviceRequestDone follows it. With any other
        // status no callback comes, so the system request must end here.
        if (status == STATUS_PENDING) return answer;  // the context may be gone
        DbgPrint("PoRequestPowerIrp failed - %X\n", static_cast<unsigned>(status));
        c->status = status;
        action = Action::kComplete;
        break;
      }
      case Action::kComplete: {
        PoStartNextPowerIrp(c->irp);
        // Inside the completion routine the request is already being completed, and a second
        // IoCompleteRequest would complete it twice; returning the status lets it go on. For the
        // other events this driver holds the request and completes it itself.
        if (event == Event::kLowerDone) {
          answer = c->status;
        } else {
          c->irp->IoStatus.Status = c->status;
          IoCompleteRequest(c->irp, IO_NO_INCREMENT);
        }
        if (c->held) ReleaseRemoveLock(e->removeLock);
        action = Action::kFree;
        break;
      }
      case Action::kFree:
        c->state = State::kFinished;
        ExFreePool(c);
        return answer;
      case Action::kDeviceStateAfterSystemUpDone:
        if (answer == kNotChosen) answer = STATUS_SUCCESS;
        action = Action::kComplete;
        break;
      case Action::kDeviceStateBeforeSystemDownDone:
        // When the shortcut of kRequestDeviceState leads here within the dispatch, the answer is
        // already STATUS_PENDING and must stay so, because the request is marked pending.
        if (answer == kNotChosen) answer = STATUS_SUCCESS;
        // If the device could not be lowered, the system request fails without reaching the lower
        // driver.
        if (!NT_SUCCESS(c->status)) {
          action = Action::kComplete;
        } else {
          c->state = State::kSystemDownSentDown;
          action = Action::kSendDown;
        }
        break;
      case Action::kDeviceUpDone:
        if (!NT_SUCCESS(c->status) || c->minor == IRP_MN_QUERY_POWER) {
          action = Action::kComplete;
          break;
        }
        c->previousDeviceState = e->devicePowerState;
        // A higher-powered state counts only now that the lower driver has finished powering up,
        // the reverse of the order used for going down.
        e->devicePowerState = Location(c)->Parameters.Power.State.DeviceState;
        ReportDeviceState(e);
        // This does not reach the I/O manager: the event is still kLowerDone, so kComplete
        // replaces it with c->status and the request completes.
        answer = STATUS_MORE_PROCESSING_REQUIRED;
        action = Action::kDeviceUpFinished;
        break;
      case Action::kDeviceDown:
        action = Action::kSendDeviceDown;
        break;
      case Action::kSendDeviceDown: {
        c->state = State::kDeviceDownSentDown;
        if (event == Event::kDeviceRequestDone) answer = STATUS_SUCCESS;
        ULONG target = Location(c)->Parameters.Power.State.DeviceState;
        // A lower-powered state is current before the request goes down.
        if (target > e->devicePowerState) {
          e->devicePowerState = target;
          ReportDeviceState(e);
        }
        action = Action::kSendDown;
        break;
      }
      case Action::kDeviceUpFinished:
        if (event == Event::kDeviceRequestDone) answer = STATUS_SUCCESS;
        action = Action::kComplete;
        break;
      case Action::kQueryUpDone:
        action = Action::kComplete;
        break;
      case Action::kSendQueryDown:
        c->state = State::kQueryDownSentDown;
        action = Action::kSendDown;
        break;
      case Action::kQueryDownDone:
        if (c->status == STATUS_INVALID_PARAMETER) c->status = STATUS_SUCCESS;
        action = Action::kComplete;
        break;
      case Action::kUnexpected:
      default:
        // An event the state does not expect: the request still ends,
        // so its context and its hold on the remove lock do not stay.
        c->status = STATUS_UNSUCCESSFUL;
        // Before kAccept the request is neither marked pending nor holding the lock, so it is
        // completed on the spot and its real status returned.
        if (c->state == State::kInitial) {
          PoStartNextPowerIrp(c->irp);
          c->irp->IoStatus.Status = STATUS_UNSUCCESSFUL;
          IoCompleteRequest(c->irp, IO_NO_INCREMENT);
          ExFreePool(c);
          return STATUS_UNSUCCESSFUL;
        }
        action = Action::kComplete;
        break;
    }
  }
}

}  // namespace

NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
  GsifDeviceExtension* e = ExtensionOf(device);
  // The device is going away. The request still has to be completed, and the power manager told
  // that the next one may come.
  if (!AcquireRemoveLock(e->removeLock)) {
    PoStartNextPowerIrp(irp);
    return CompleteRequest(irp, STATUS_DELETE_PENDING);
  }
  RemoveLock* lock = e->removeLock;
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  // Read now, because the request and its stack location may be gone once Run returns.
  UCHAR minor = location->MinorFunction;
  NTSTATUS status;
  if (minor == IRP_MN_SET_POWER || minor == IRP_MN_QUERY_POWER) {
    // Only a set request touches the GSIF registration, and it does so before the machine sends
    // anything down; a query may still be refused.
    if (location->Parameters.Power.Type == SystemPowerState && minor == IRP_MN_SET_POWER) {
      SYSTEM_POWER_STATE s = location->Parameters.Power.State.SystemState;
      // A stopped or removed device offers nothing when the system wakes.
      if (s == PowerSystemWorking && e->pnpState == kStarted)
        RegisterGsif(device);
      else if (s == PowerSystemSleeping1 || s == PowerSystemShutdown)
        DisableGsif(device);
    }
    // Nonpaged, since completion routines may use the context at a raised level, where a page
    // fault is not allowed.
    auto* c = static_cast<PowerContext*>(ExAllocatePool(NonPagedPool, sizeof(PowerContext)));
    if (!c) {
      DbgPrint("Can't allocate power context structure\n");
      PoStartNextPowerIrp(irp);
      status = CompleteRequest(irp, STATUS_INSUFFICIENT_RESOURCES);
    } else {
      // Zero is also kInitial and an untaken lock, which is where Run must start.
      RtlZeroMemory(c, sizeof *c);
      c->extension = e;
      c->irp = irp;
      c->minor = minor;
      status = Run(c, Event::kNewRequest);
    }
  } else {
    // Other power requests pass through with this driver's stack location reused and no completion
    // routine, so the machine does not see them.
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    status = PoCallDriver(e->lowerDevice, irp);
  }
  ReleaseRemoveLock(lock);
  return status;
}

}  // namespace brolvane
