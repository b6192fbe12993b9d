#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "bugcheck.h"
#include "device_hooks.h"
#include "kernel_handles.h"
#include "zelq/nt_host.h"

namespace {

using zelq::nt::BugCheck;

constexpr ULONG kDeviceTag = ZelqPoolTag("IoDv");
constexpr ULONG kFileTag = ZelqPoolTag("IoFl");
constexpr ULONG kIrpTag = ZelqPoolTag("Irp ");
constexpr ULONG kBufferTag = ZelqPoolTag("IoBf");

enum class Kind { Device, File, Other };

struct Object {
  Kind kind;
  LONG references;
  bool deleted = false;              // devices: IoDeleteDevice was called
  void (*destroy)(void*) = nullptr;  // other objects
};

struct Driver {
  std::unique_ptr<DRIVER_OBJECT> object;
  std::unique_ptr<DRIVER_EXTENSION> extension;
  std::u16string name;
  std::u16string servicePath;
};

// The object namespace: names of devices and links, and every object the
// stand-in made. Names compare without case.
struct Namespace {
  std::mutex lock;
  std::map<std::u16string, PDEVICE_OBJECT> devices;
  std::map<std::u16string, std::u16string> links;
  std::map<void*, Object> objects;
  std::map<PDRIVER_OBJECT, Driver> drivers;
};

Namespace& TheNamespace() {
  static Namespace* ns = new Namespace;
  return *ns;
}

std::u16string Key(const UNICODE_STRING* name) {
  std::u16string key(name->Buffer, name->Length / sizeof(WCHAR));
  for (char16_t& c : key)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return key;
}

// Follows links to a device; under the namespace lock.
PDEVICE_OBJECT Resolve(Namespace& ns, std::u16string key) {
  for (int hops = 0; hops < 8; ++hops) {
    if (auto d = ns.devices.find(key); d != ns.devices.end()) return d->second;
    auto l = ns.links.find(key);
    if (l == ns.links.end()) return nullptr;
    key = l->second;
  }
  return nullptr;
}

void FreeDevice(PDEVICE_OBJECT device) { ExFreePoolWithTag(device, kDeviceTag); }

// Drops one reference; answers what must be freed outside the lock.
void Release(void* object) {
  PDEVICE_OBJECT freeDevice = nullptr;
  PFILE_OBJECT freeFile = nullptr;
  void (*destroy)(void*) = nullptr;
  {
    Namespace& ns = TheNamespace();
    std::lock_guard<std::mutex> g(ns.lock);
    auto it = ns.objects.find(object);
    if (it == ns.objects.end() || it->second.references <= 0) BugCheck("dereferencing an object that is not live");
    if (--it->second.references > 0) return;
    if (it->second.kind == Kind::File) {
      freeFile = static_cast<PFILE_OBJECT>(object);
    } else if (it->second.kind == Kind::Other) {
      destroy = it->second.destroy;
    } else {
      freeDevice = static_cast<PDEVICE_OBJECT>(object);
    }
    ns.objects.erase(it);
  }
  if (freeFile) {
    PDEVICE_OBJECT device = freeFile->DeviceObject;
    InterlockedDecrement(&device->ReferenceCount);
    ExFreePoolWithTag(freeFile, kFileTag);
    Release(device);
  }
  if (freeDevice) FreeDevice(freeDevice);
  if (destroy) destroy(object);
}

// What a synchronous request keeps for its completion.
struct SyncRequest {
  bool synchronous;
  ULONG method;
  PVOID output;
  ULONG outputLength;
};

struct IrpBlock {
  IRP irp;
  SyncRequest sync;
  IO_STACK_LOCATION stack[1];  // StackCount of them
};

IrpBlock* BlockOf(PIRP irp) { return reinterpret_cast<IrpBlock*>(irp); }

NTSTATUS InvalidRequest(PDEVICE_OBJECT, PIRP irp) {
  irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

}  // namespace

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, DEVICE_TYPE type,
                        ULONG characteristics, BOOLEAN exclusive, PDEVICE_OBJECT* device) {
  *device = nullptr;
  // The extension follows the device object in the same block, aligned as
  // the pool aligns, so drivers may keep 16-byte aligned state in it.
  constexpr size_t kHead = (sizeof(DEVICE_OBJECT) + 15) & ~size_t{15};
  auto* d = static_cast<PDEVICE_OBJECT>(ExAllocatePoolWithTag(NonPagedPool, kHead + extensionSize, kDeviceTag));
  if (!d) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(d, 0, kHead + extensionSize);
  d->Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT));
  d->DriverObject = driver;
  // Until the driver clears DO_DEVICE_INITIALIZING (at the end of its add-device
  // routine) nothing may be attached above it or opened through it.
  d->Flags = DO_DEVICE_INITIALIZING | (exclusive ? DO_EXCLUSIVE : 0);
  d->Characteristics = characteristics;
  d->DeviceExtension = extensionSize ? reinterpret_cast<char*>(d) + kHead : nullptr;
  d->DeviceType = type;
  d->StackSize = 1;
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  if (name && name->Length) {
    std::u16string key = Key(name);
    if (ns.devices.count(key) || ns.links.count(key)) {
      FreeDevice(d);
      return STATUS_OBJECT_NAME_COLLISION;
    }
    ns.devices[key] = d;
  }
  ns.objects[d] = Object{Kind::Device, 1};
  d->NextDevice = driver->DeviceObject;
  driver->DeviceObject = d;
  *device = d;
  return STATUS_SUCCESS;
}

// The name goes at once, but the memory only with the last reference: a file
// opened on the device keeps its object (and extension) readable until closed.
void IoDeleteDevice(PDEVICE_OBJECT device) {
  zelq::nt::DeviceDeleted(device);
  {
    Namespace& ns = TheNamespace();
    std::lock_guard<std::mutex> g(ns.lock);
    auto it = ns.objects.find(device);
    if (it == ns.objects.end() || it->second.deleted) BugCheck("deleting a device that is not live");
    it->second.deleted = true;
    std::erase_if(ns.devices, [&](const auto& entry) { return entry.second == device; });
    for (PDEVICE_OBJECT* link = &device->DriverObject->DeviceObject; *link; link = &(*link)->NextDevice) {
      if (*link == device) {
        *link = device->NextDevice;
        break;
      }
    }
  }
  Release(device);
}

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING link, PUNICODE_STRING target) {
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  std::u16string key = Key(link);
  if (ns.devices.count(key) || ns.links.count(key)) return STATUS_OBJECT_NAME_COLLISION;
  ns.links[key] = Key(target);
  return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING link) {
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  return ns.links.erase(Key(link)) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT source, PDEVICE_OBJECT target) {
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  // The new device goes on top of the whole stack, not directly on target:
  // the answer is the device it really sits on, which is where the driver
  // must pass its requests down.
  PDEVICE_OBJECT top = target;
  while (top->AttachedDevice) top = top->AttachedDevice;
  top->AttachedDevice = source;
  source->StackSize = static_cast<CCHAR>(top->StackSize + 1);
  return top;
}

PDEVICE_OBJECT IoGetAttachedDevice(PDEVICE_OBJECT device) {
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  while (device->AttachedDevice) device = device->AttachedDevice;
  return device;
}

void IoDetachDevice(PDEVICE_OBJECT target) {
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  target->AttachedDevice = nullptr;
}

NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING name, ACCESS_MASK, PFILE_OBJECT* file, PDEVICE_OBJECT* device) {
  *file = nullptr;
  *device = nullptr;
  auto* f = static_cast<PFILE_OBJECT>(ExAllocatePoolWithTag(NonPagedPool, sizeof(FILE_OBJECT), kFileTag));
  if (!f) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(f, 0, sizeof *f);
  f->Size = sizeof(FILE_OBJECT);
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  PDEVICE_OBJECT d = Resolve(ns, Key(name));
  if (!d) {
    ExFreePoolWithTag(f, kFileTag);
    return STATUS_OBJECT_NAME_NOT_FOUND;
  }
  ++ns.objects.at(d).references;
  InterlockedIncrement(&d->ReferenceCount);
  f->DeviceObject = d;
  ns.objects[f] = Object{Kind::File, 1};
  // The file refers to the named device, but requests go to the top of its
  // stack, so filters above it see them first.
  PDEVICE_OBJECT top = d;
  while (top->AttachedDevice) top = top->AttachedDevice;
  *file = f;
  *device = top;
  return STATUS_SUCCESS;
}

void ObReferenceObject(PVOID object) {
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  auto it = ns.objects.find(object);
  if (it == ns.objects.end() || it->second.references <= 0) BugCheck("referencing an object that is not live");
  ++it->second.references;
}

void ObDereferenceObject(PVOID object) { Release(object); }

PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN) {
  if (stackSize < 1) stackSize = 1;
  size_t bytes = offsetof(IrpBlock, stack) + sizeof(IO_STACK_LOCATION) * static_cast<size_t>(stackSize);
  auto* block = static_cast<IrpBlock*>(ExAllocatePoolWithTag(NonPagedPool, bytes, kIrpTag));
  if (!block) return nullptr;
  std::memset(static_cast<void*>(block), 0, bytes);
  PIRP irp = &block->irp;
  irp->Size = static_cast<USHORT>(bytes);
  irp->StackCount = stackSize;
  // A new IRP stands one past its last location: the sender fills the "next"
  // location, and IoCallDriver steps down onto it.
  irp->CurrentLocation = static_cast<CCHAR>(stackSize + 1);
  irp->Tail.Overlay.CurrentStackLocation = block->stack + stackSize;
  return irp;
}

void IoFreeIrp(PIRP irp) {
  IrpBlock* block = BlockOf(irp);
  if (block->sync.synchronous) {
    if (irp->AssociatedIrp.SystemBuffer) ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, kBufferTag);
    if (irp->MdlAddress) ExFreePoolWithTag(irp->MdlAddress, kBufferTag);
  }
  ExFreePoolWithTag(block, kIrpTag);
}

PIRP IoBuildDeviceIoControlRequest(ULONG code, PDEVICE_OBJECT device, PVOID input, ULONG inputLength, PVOID output,
                                   ULONG outputLength, BOOLEAN internal, PKEVENT event, PIO_STATUS_BLOCK status) {
  PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
  if (!irp) return nullptr;
  IrpBlock* block = BlockOf(irp);
  ULONG method = METHOD_FROM_CTL_CODE(code);
  block->sync = SyncRequest{true, method, output, outputLength};
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = code;
  next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
  next->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
  // Buffered requests share one system buffer for input and output, sized for
  // the larger, so a driver that answers in place may overwrite its input.
  ULONG systemLength = method == METHOD_BUFFERED ? std::max(inputLength, outputLength) : inputLength;
  if (method == METHOD_NEITHER) {
    next->Parameters.DeviceIoControl.Type3InputBuffer = input;
    irp->UserBuffer = output;
  } else if (systemLength) {
    void* buffer = ExAllocatePoolWithTag(NonPagedPool, systemLength, kBufferTag);
    if (!buffer) {
      IoFreeIrp(irp);
      return nullptr;
    }
    std::memset(buffer, 0, systemLength);
    if (input && inputLength) std::memcpy(buffer, input, inputLength);
    irp->AssociatedIrp.SystemBuffer = buffer;
  }
  if ((method == METHOD_IN_DIRECT || method == METHOD_OUT_DIRECT) && output && outputLength) {
    auto* mdl = static_cast<PMDL>(ExAllocatePoolWithTag(NonPagedPool, sizeof(MDL), kBufferTag));
    if (!mdl) {
      IoFreeIrp(irp);
      return nullptr;
    }
    *mdl = MDL{nullptr, output, outputLength};
    irp->MdlAddress = mdl;
  }
  irp->UserEvent = event;
  irp->UserIosb = status;
  irp->RequestorMode = KernelMode;
  return irp;
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp) {
  if (irp->CurrentLocation <= 1) BugCheck("no stack location left for the request");
  irp->CurrentLocation--;
  irp->Tail.Overlay.CurrentStackLocation--;
  PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
  location->DeviceObject = device;
  PDRIVER_DISPATCH dispatch = device->DriverObject->MajorFunction[location->MajorFunction];
  return (dispatch ? dispatch : InvalidRequest)(device, irp);
}

void IoCompleteRequest(PIRP irp, CCHAR) {
  if (irp->CurrentLocation > irp->StackCount) BugCheck("completing a request twice");
  if (irp->IoStatus.Status == STATUS_PENDING) BugCheck("completing a request with STATUS_PENDING");
  while (irp->CurrentLocation <= irp->StackCount) {
    PIO_STACK_LOCATION done = IoGetCurrentIrpStackLocation(irp);
    irp->PendingReturned = (done->Control & SL_PENDING_RETURNED) != 0;
    PIO_COMPLETION_ROUTINE routine = done->CompletionRoutine;
    PVOID context = done->Context;
    UCHAR control = done->Control;
    irp->CurrentLocation++;
    irp->Tail.Overlay.CurrentStackLocation++;
    bool upper = irp->CurrentLocation <= irp->StackCount;
    bool ok = NT_SUCCESS(irp->IoStatus.Status);
    bool invoke = routine && ((ok && (control & SL_INVOKE_ON_SUCCESS)) || (!ok && (control & SL_INVOKE_ON_ERROR)) ||
                              (irp->Cancel && (control & SL_INVOKE_ON_CANCEL)));
    // A completion routine runs with the stack already stepped back up, so the
    // device it is given is its own (the one that set it), or null for the
    // sender's routine at the top.
    if (invoke) {
      PDEVICE_OBJECT device = upper ? IoGetCurrentIrpStackLocation(irp)->DeviceObject : nullptr;
      if (routine(device, irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
    } else if (irp->PendingReturned && upper) {
      // Without a routine to do it, the pending mark travels up by itself, so
      // the driver above still learns that its call returned STATUS_PENDING.
      IoMarkIrpPending(irp);
    }
  }
  IrpBlock* block = BlockOf(irp);
  if (!block->sync.synchronous) return;  // the driver that allocated it frees it
  const SyncRequest& sync = block->sync;
  if (sync.method == METHOD_BUFFERED && sync.output && irp->AssociatedIrp.SystemBuffer &&
      NT_SUCCESS(irp->IoStatus.Status)) {
    size_t n = std::min<size_t>(irp->IoStatus.Information, sync.outputLength);
    std::memcpy(sync.output, irp->AssociatedIrp.SystemBuffer, n);
  }
  if (irp->UserIosb) *irp->UserIosb = irp->IoStatus;
  PKEVENT event = irp->UserEvent;
  IoFreeIrp(irp);
  if (event) KeSetEvent(event, 0, FALSE);
}

namespace zelq::nt {

void TrackObject(void* object, void (*destroy)(void*)) {
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  Object o{Kind::Other, 1};
  o.destroy = destroy;
  ns.objects[object] = o;
}

NTSTATUS LoadDriver(const std::u16string& name, PDRIVER_INITIALIZE entry, PDRIVER_OBJECT* driver) {
  *driver = nullptr;
  Namespace& ns = TheNamespace();
  PDRIVER_OBJECT object;
  PUNICODE_STRING path;
  auto holder = std::make_unique<UNICODE_STRING>();
  {
    std::lock_guard<std::mutex> g(ns.lock);
    Driver d;
    d.object = std::make_unique<DRIVER_OBJECT>();
    std::memset(d.object.get(), 0, sizeof(DRIVER_OBJECT));
    d.name = u"\\Driver\\" + name;
    d.servicePath = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + name;
    d.extension = std::make_unique<DRIVER_EXTENSION>();
    d.extension->DriverObject = d.object.get();
    d.extension->AddDevice = nullptr;
    d.object->DriverExtension = d.extension.get();
    object = d.object.get();
    object->Size = sizeof(DRIVER_OBJECT);
    for (PDRIVER_DISPATCH& f : object->MajorFunction) f = InvalidRequest;
    Driver& stored = ns.drivers[object] = std::move(d);
    RtlInitUnicodeString(&object->DriverName, stored.name.c_str());
    RtlInitUnicodeString(holder.get(), stored.servicePath.c_str());
    path = holder.get();
  }
  NTSTATUS status = entry(object, path);
  if (!NT_SUCCESS(status)) {
    while (object->DeviceObject) IoDeleteDevice(object->DeviceObject);
    std::lock_guard<std::mutex> g(ns.lock);
    ns.drivers.erase(object);
    return status;
  }
  *driver = object;
  return status;
}

void UnloadDriver(PDRIVER_OBJECT driver) {
  if (driver->DriverUnload) driver->DriverUnload(driver);
  while (driver->DeviceObject) IoDeleteDevice(driver->DeviceObject);
  Namespace& ns = TheNamespace();
  std::lock_guard<std::mutex> g(ns.lock);
  ns.drivers.erase(driver);
}

}  // namespace zelq::nt

namespace zelq::nt {

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice) {
  if (!driver->DriverExtension->AddDevice) return STATUS_INVALID_DEVICE_REQUEST;
  return driver->DriverExtension->AddDevice(driver, physicalDevice);
}

NTSTATUS SendPnp(PDEVICE_OBJECT physicalDevice, UCHAR minor, PVOID argument) {
  PDEVICE_OBJECT top = physicalDevice;
  {
    Namespace& ns = TheNamespace();
    std::lock_guard<std::mutex> g(ns.lock);
    while (top->AttachedDevice) top = top->AttachedDevice;
  }
  PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  BlockOf(irp)->sync = {true, METHOD_NEITHER, nullptr, 0};  // freed and signalled on completion
  irp->UserEvent = &done;
  irp->UserIosb = &iosb;
  // Plug and Play requests start as "not supported", so a driver that passes
  // an unknown minor down untouched reports it as unsupported, not as done.
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_PNP;
  next->MinorFunction = minor;
  next->Parameters.Others.Argument1 = argument;
  NTSTATUS status = IoCallDriver(top, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = iosb.Status;
  }
  return status;
}

}  // namespace zelq::nt
