// Plug and Play: the requests' minor functions, device interfaces with
// their registry keys, remove locks and work items.
#pragma once
#include "nt/io.h"
#include "nt/registry.h"

inline constexpr UCHAR IRP_MN_QUERY_REMOVE_DEVICE = 0x01;
inline constexpr UCHAR IRP_MN_CANCEL_REMOVE_DEVICE = 0x03;
inline constexpr UCHAR IRP_MN_QUERY_STOP_DEVICE = 0x05;
inline constexpr UCHAR IRP_MN_CANCEL_STOP_DEVICE = 0x06;
inline constexpr UCHAR IRP_MN_QUERY_DEVICE_RELATIONS = 0x07;
inline constexpr UCHAR IRP_MN_QUERY_INTERFACE = 0x08;
inline constexpr UCHAR IRP_MN_QUERY_CAPABILITIES = 0x09;
inline constexpr UCHAR IRP_MN_QUERY_RESOURCES = 0x0A;
inline constexpr UCHAR IRP_MN_QUERY_RESOURCE_REQUIREMENTS = 0x0B;
inline constexpr UCHAR IRP_MN_QUERY_DEVICE_TEXT = 0x0C;
inline constexpr UCHAR IRP_MN_FILTER_RESOURCE_REQUIREMENTS = 0x0D;
inline constexpr UCHAR IRP_MN_QUERY_ID = 0x13;
inline constexpr UCHAR IRP_MN_QUERY_PNP_DEVICE_STATE = 0x14;
inline constexpr UCHAR IRP_MN_QUERY_BUS_INFORMATION = 0x15;
inline constexpr UCHAR IRP_MN_DEVICE_USAGE_NOTIFICATION = 0x16;
inline constexpr UCHAR IRP_MN_SURPRISE_REMOVAL = 0x17;
inline constexpr UCHAR IRP_MN_DEVICE_ENUMERATED = 0x19;

// Registers an interface of the class on a physical device (one with a
// device instance) and answers its symbolic-link name in a pool buffer
// (RtlFreeUnicodeString). The same interface registered again answers the
// same name. The interface starts disabled.
NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT physicalDevice, const GUID* interfaceClass,
                                   PUNICODE_STRING referenceString, PUNICODE_STRING symbolicLinkName);
// Enables or disables a registered interface; an interface already in that
// state answers STATUS_OBJECT_NAME_EXISTS (enable) or
// STATUS_OBJECT_NAME_NOT_FOUND (disable).
NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable);
// The interface's own key ("Device Parameters" below the interface's key).
NTSTATUS IoOpenDeviceInterfaceRegistryKey(PUNICODE_STRING symbolicLinkName, ACCESS_MASK access, PHANDLE key);

// A remove lock: requests hold it while they run; removal waits for them.
typedef struct _IO_REMOVE_LOCK {
  BOOLEAN Removed;
  LONG IoCount;  // 1 for the lock itself, plus one per holder
  KEVENT RemoveEvent;
} IO_REMOVE_LOCK, *PIO_REMOVE_LOCK;

void IoInitializeRemoveLock(PIO_REMOVE_LOCK lock, ULONG tag, ULONG maxLockedMinutes, ULONG highWatermark);
// STATUS_DELETE_PENDING once removal began.
NTSTATUS IoAcquireRemoveLock(PIO_REMOVE_LOCK lock, PVOID tag);
void IoReleaseRemoveLock(PIO_REMOVE_LOCK lock, PVOID tag);
// Called holding the lock once: no new holder gets it, and this returns
// when every holder released it.
void IoReleaseRemoveLockAndWait(PIO_REMOVE_LOCK lock, PVOID tag);

// Work items: a routine run later at PASSIVE_LEVEL on a system worker
// thread, for callers at a raised level.
typedef struct _IO_WORKITEM IO_WORKITEM, *PIO_WORKITEM;
typedef void IO_WORKITEM_ROUTINE(PDEVICE_OBJECT device, PVOID context);
typedef IO_WORKITEM_ROUTINE* PIO_WORKITEM_ROUTINE;
typedef enum _WORK_QUEUE_TYPE { CriticalWorkQueue = 0, DelayedWorkQueue = 1 } WORK_QUEUE_TYPE;

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT device);
void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE queue, PVOID context);
void IoFreeWorkItem(PIO_WORKITEM item);

// A device with a security descriptor in the definition language: only the
// principals it grants (SY system, BA administrators, BU users, WD everyone)
// may open it. Otherwise as IoCreateDevice.
NTSTATUS IoCreateDeviceSecure(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, DEVICE_TYPE type,
                              ULONG characteristics, BOOLEAN exclusive, PCUNICODE_STRING sddl, const GUID* classGuid,
                              PDEVICE_OBJECT* device);

// Waits on the kernel clock (the test clock when a test took it over);
// interval: negative, relative in 100 ns units.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER interval);
