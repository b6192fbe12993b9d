// The port-class audio framework as the wave driver uses it: adapter
// registration, the wave-cyclic port and its miniport and stream contracts,
// DMA channels, service groups and filter descriptors.
//
// Objects are reference counted through IUnknown. Slot orders are the
// framework's; both sides call methods by name only.
#pragma once
#include "ks.h"

struct IUnknown {
  virtual NTSTATUS QueryInterface(REFIID iid, PVOID* object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown* PUNKNOWN;

inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IMiniport = {0xB4C90A24, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID IID_IMiniportWaveCyclic = {
    0xB4C90A27, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID CLSID_PortWaveCyclic = {
    0xB4C90A2A, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID IID_IPowerNotify = {0x3DD648B8, 0x969F, 0x11D1, {0xA9, 0x95, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
inline constexpr GUID IID_IDmaChannel = {0x22C6AC61, 0x851B, 0x11D0, {0x9A, 0x7F, 0x00, 0xAA, 0x00, 0x38, 0xAC, 0xFE}};
// Identifiers of the stand-in's own interfaces.
inline constexpr GUID IID_IPort = {0x5A1E0C31, 0x7D42, 0x4B6E, {0x9C, 0x1F, 0x3E, 0x27, 0x88, 0x40, 0x15, 0x01}};
inline constexpr GUID IID_IPortWaveCyclic = {
    0x5A1E0C31, 0x7D42, 0x4B6E, {0x9C, 0x1F, 0x3E, 0x27, 0x88, 0x40, 0x15, 0x02}};
inline constexpr GUID IID_IServiceSink = {0x5A1E0C31, 0x7D42, 0x4B6E, {0x9C, 0x1F, 0x3E, 0x27, 0x88, 0x40, 0x15, 0x03}};
inline constexpr GUID IID_IServiceGroup = {
    0x5A1E0C31, 0x7D42, 0x4B6E, {0x9C, 0x1F, 0x3E, 0x27, 0x88, 0x40, 0x15, 0x04}};
inline constexpr GUID IID_IResourceList = {
    0x5A1E0C31, 0x7D42, 0x4B6E, {0x9C, 0x1F, 0x3E, 0x27, 0x88, 0x40, 0x15, 0x05}};

// Hardware resources handed to the start routine; the wave devices have none.
struct IResourceList : IUnknown {
  virtual ULONG NumberOfEntries() = 0;
};
typedef IResourceList* PRESOURCELIST;

// Told when a member's service is requested; runs after the requester's call.
struct IServiceSink : IUnknown {
  virtual void RequestService() = 0;
};
typedef IServiceSink* PSERVICESINK;

struct IServiceGroup : IServiceSink {
  virtual NTSTATUS AddMember(PSERVICESINK sink) = 0;
  virtual void RemoveMember(PSERVICESINK sink) = 0;
};
typedef IServiceGroup* PSERVICEGROUP;

typedef struct {
  ULONG LowPart;
  LONG HighPart;
} PHYSICAL_ADDRESS_PARTS;
typedef LARGE_INTEGER PHYSICAL_ADDRESS;
typedef struct _ADAPTER_OBJECT* PADAPTER_OBJECT;

struct IDmaChannel : IUnknown {
  virtual NTSTATUS AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS* physicalAddressConstraint) = 0;
  virtual void FreeBuffer() = 0;
  virtual ULONG TransferCount() = 0;
  virtual ULONG MaximumBufferSize() = 0;
  virtual ULONG AllocatedBufferSize() = 0;
  virtual ULONG BufferSize() = 0;
  virtual void SetBufferSize(ULONG bufferSize) = 0;
  virtual PVOID SystemAddress() = 0;
  virtual PHYSICAL_ADDRESS PhysicalAddress() = 0;
  virtual PADAPTER_OBJECT GetAdapterObject() = 0;
  virtual void CopyTo(PVOID destination, PVOID source, ULONG byteCount) = 0;
  virtual void CopyFrom(PVOID destination, PVOID source, ULONG byteCount) = 0;
};
typedef IDmaChannel* PDMACHANNEL;

// The physical address of non-paged memory: here the address itself.
inline PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID address) {
  PHYSICAL_ADDRESS a;
  a.QuadPart = static_cast<LONGLONG>(reinterpret_cast<uintptr_t>(address));
  return a;
}

// Filter descriptors.
typedef struct PCAUTOMATION_TABLE PCAUTOMATION_TABLE;
typedef struct {
  ULONG MaxGlobalInstanceCount;
  ULONG MaxFilterInstanceCount;
  ULONG MinFilterInstanceCount;
  const PCAUTOMATION_TABLE* AutomationTable;
  KSPIN_DESCRIPTOR KsPinDescriptor;
} PCPIN_DESCRIPTOR, *PPCPIN_DESCRIPTOR;

typedef struct {
  ULONG Flags;
  const PCAUTOMATION_TABLE* AutomationTable;
  const GUID* Type;
  const GUID* Name;
} PCNODE_DESCRIPTOR, *PPCNODE_DESCRIPTOR;

inline constexpr ULONG PCFILTER_NODE = ULONG(-1);
typedef struct {
  ULONG FromNode;
  ULONG FromNodePin;
  ULONG ToNode;
  ULONG ToNodePin;
} PCCONNECTION_DESCRIPTOR, *PPCCONNECTION_DESCRIPTOR;

typedef struct {
  ULONG Version;
  const PCAUTOMATION_TABLE* AutomationTable;
  ULONG PinSize;
  ULONG PinCount;
  const PCPIN_DESCRIPTOR* Pins;
  ULONG NodeSize;
  ULONG NodeCount;
  const PCNODE_DESCRIPTOR* Nodes;
  ULONG ConnectionCount;
  const PCCONNECTION_DESCRIPTOR* Connections;
  ULONG CategoryCount;
  const GUID* Categories;
} PCFILTER_DESCRIPTOR, *PPCFILTER_DESCRIPTOR;
static_assert(sizeof(PCPIN_DESCRIPTOR) == 112 && sizeof(PCNODE_DESCRIPTOR) == 32);

struct IPowerNotify : IUnknown {
  virtual void PowerChangeNotify(POWER_STATE state) = 0;
};

struct IPortWaveCyclic;
typedef IPortWaveCyclic* PPORTWAVECYCLIC;

struct IMiniport : IUnknown {
  virtual NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) = 0;
  virtual NTSTATUS DataRangeIntersection(ULONG pinId, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                         ULONG outputLength, PVOID result, PULONG resultLength) = 0;
};

struct IMiniportWaveCyclicStream : IUnknown {
  virtual NTSTATUS SetFormat(PKSDATAFORMAT format) = 0;
  virtual ULONG SetNotificationFreq(ULONG interval, PULONG framingSize) = 0;
  virtual NTSTATUS SetState(KSSTATE state) = 0;
  virtual NTSTATUS GetPosition(PULONG position) = 0;
  virtual NTSTATUS NormalizePhysicalPosition(PLONGLONG physicalPosition) = 0;
  virtual void Silence(PVOID buffer, ULONG byteCount) = 0;
};
typedef IMiniportWaveCyclicStream* PMINIPORTWAVECYCLICSTREAM;

struct IMiniportWaveCyclic : IMiniport {
  virtual NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTWAVECYCLIC port) = 0;
  virtual NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outerUnknown, POOL_TYPE poolType, ULONG pin,
                             BOOLEAN capture, PKSDATAFORMAT dataFormat, PDMACHANNEL* dmaChannel,
                             PSERVICEGROUP* serviceGroup) = 0;
};
typedef IMiniportWaveCyclic* PMINIPORTWAVECYCLIC;

struct IPort : IUnknown {
  // Calls the miniport's Init and GetDescription.
  virtual NTSTATUS Init(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN unknownMiniport, PUNKNOWN unknownAdapter,
                        PRESOURCELIST resourceList) = 0;
};
typedef IPort* PPORT;

struct IPortWaveCyclic : IPort {
  // A stream's period is done: the port reads its position and moves data.
  virtual void Notify(PSERVICEGROUP serviceGroup) = 0;
};

typedef NTSTATUS (*PCPFNSTARTDEVICE)(PDEVICE_OBJECT deviceObject, PIRP irp, PRESOURCELIST resourceList);

// The adapter driver's entry: add device is the driver's own routine.
NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath, PDRIVER_ADD_DEVICE addDevice);
// Makes the functional device over the physical one; start runs on the
// device's start request. maxObjects bounds the subdevices.
NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice, PCPFNSTARTDEVICE start,
                            ULONG maxObjects, ULONG deviceExtensionSize);
NTSTATUS PcNewPort(PPORT* port, REFCLSID classId);
// Registers the port under the name; a name taken, or more subdevices than
// the device's limit, is refused.
NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT deviceObject, PCWSTR name, PUNKNOWN unknown);
NTSTATUS PcNewServiceGroup(PSERVICEGROUP* group, PUNKNOWN outerUnknown);
