// The GSIF interface object handed to hosts, and its registration as a
// device interface whose key tells hosts how to reach it.
#include <new>

#include "Brolvane.h"
#include "QVDAInterface.h"
#include "busclient/bus_link.h"
#include "busclient/kernel_session.h"
#include "zelq/counted.h"
#include "zelq/nt_short_address.h"

namespace brolvane {

// The unknown that owns the object's life; the GSIF interface forwards to it.
class NonDelegatingUnknown {
 public:
  virtual NTSTATUS NonDelegatingQueryInterface(const GUID& iid, PVOID* object) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;
  virtual ~NonDelegatingUnknown() = default;
};

// A host's QueryInterface, AddRef and Release go through outer_, which the constructor sets to
// this object itself, and end in the NonDelegating versions that work the RefCounted count.
// Command and SetCallbacks go straight to engine_, which does its own locking.
class CGSIFInterface final : public gsif::Interface, public NonDelegatingUnknown, private zelq::RefCounted {
 public:
  // The object with one reference, or STATUS_INSUFFICIENT_RESOURCES.
  static NTSTATUS Create(CGSIFInterface** object, BusLink* link, ULONG context) {
    void* memory = ExAllocatePoolWithTag(NonPagedPool, sizeof(CGSIFInterface), kPoolTag);
    *object = nullptr;
    // *object is already null here, so a caller that ignores the status does not find a stale
    // pointer.
    if (!memory) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(memory, sizeof(CGSIFInterface));
    *object = new (memory) CGSIFInterface(link, context);
    return STATUS_SUCCESS;
  }
  // Gives the storage back to the pool under the tag Create took it with; the global delete would
  // not know this memory.
  static void operator delete(void* p) { ExFreePoolWithTag(p, kPoolTag); }

  NTSTATUS QueryInterface(const GUID& iid, PVOID* object) override {
    return outer_->NonDelegatingQueryInterface(iid, object);
  }
  ULONG AddRef() override { return outer_->NonDelegatingAddRef(); }
  ULONG Release() override { return outer_->NonDelegatingRelease(); }
  ULONG Command(ULONG request, ULONG64, PVOID record) override { return engine_.Command(request, record); }
  ULONG SetCallbacks(ULONG64 value, ULONG64 callback, ULONG64 context) override {
    engine_.SetCallbacks(value, callback, context);
    return 0;
  }

  // Both ids yield the same gsif::Interface pointer, with a reference added for the caller. Any
  // other id nulls *object and adds none.
  NTSTATUS NonDelegatingQueryInterface(const GUID& iid, PVOID* object) override {
    if (IsEqualGUID(iid, gsif::kUnknownId) || IsEqualGUID(iid, gsif::kInterfaceId)) {
      *object = static_cast<gsif::Interface*>(this);
      NonDelegatingAddRef();
      return STATUS_SUCCESS;
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  ULONG NonDelegatingAddRef() override { return Retain(); }
  ULONG NonDelegatingRelease() override { return Drop(); }
  ~CGSIFInterface() override { DbgPrint("~CGSIFInterface\n"); }

 private:
  // Building engine_ already registers with the bus, so callbacks from the bus may arrive before
  // Create returns.
  CGSIFInterface(BusLink* link, ULONG context) : outer_(this), engine_(link, context) {}

  NonDelegatingUnknown* outer_;
  QVDAInterface engine_;
};

namespace {

void SetValue(HANDLE key, const char16_t* name, ULONG value) {
  UNICODE_STRING n;
  RtlInitUnicodeString(&n, name);
  ZwSetValueKey(key, &n, 0, REG_DWORD, &value, sizeof value);
}

// The host-visible values, or 0 for both.
void WriteValues(GsifDeviceExtension* e, bool published) {
  HANDLE key;
  if (!NT_SUCCESS(IoOpenDeviceInterfaceRegistryKey(&e->interfaceLink, KEY_ALL_ACCESS, &key))) return;
  // Short names of the addresses: they fit the hosts' 32-bit fields, and
  // no kernel address lands where users can read it.
  SetValue(key, gsif::kGetInterfaceValue,
           published ? zelq::nt::ShortAddress(reinterpret_cast<const void*>(&GetInterface)) : 0);
  SetValue(key, gsif::kDeviceExtensionValue, published ? zelq::nt::ShortAddress(e) : 0);
  ZwClose(key);
}

void TraceLink(const UNICODE_STRING& link) {
  char text[256];
  size_t n = 0;
  // Length counts bytes, hence the division. A link of 300 characters has Length 600; the loop
  // stops at n = 255, which leaves text[255] for the terminator and cuts the rest.
  for (; n < link.Length / sizeof(WCHAR) && n + 1 < sizeof text; ++n)
    text[n] = static_cast<char>(link.Buffer[n] < 0x80 ? link.Buffer[n] : '?');
  text[n] = 0;
  DbgPrint("LinkName = %s \r\n", text);
}

// The string's buffer was allocated by IoRegisterDeviceInterface and is the driver's to free.
// Clearing the field keeps a later call from freeing it twice.
void ForgetLink(GsifDeviceExtension* e) {
  RtlFreeUnicodeString(&e->interfaceLink);
  e->interfaceLink = UNICODE_STRING{};
}

}  // namespace

// The interface is enabled last, after the key's values and the object exist, so a host woken by
// its arrival finds both. Each failure leaves the extension without a link or an object of this
// call.
bool RegisterGsifInterface(PDEVICE_OBJECT physicalDevice, GsifDeviceExtension* e) {
  if (!NT_SUCCESS(IoRegisterDeviceInterface(physicalDevice, &gsif::kInterfaceClass, nullptr, &e->interfaceLink))) {
    DbgPrint("GSIF failed to register device interface\n");
    return false;
  }
  WriteValues(e, true);
  busclient::BusLinkRef ref = busclient::BusLinkOf(physicalDevice);
  CGSIFInterface* object;
  if (!NT_SUCCESS(CGSIFInterface::Create(&object, ref.link, ref.context))) {
    DbgPrint("GSIF failed to create interface\n");
    // Nothing for a host to reach.
    WriteValues(e, false);
    zelq::nt::DropShortAddress(e);
    ForgetLink(e);
    return false;
  }
  // The one reference from Create now belongs to the extension; UnregisterGsifInterface gives it
  // up.
  e->gsifInterface = object;
  TraceLink(e->interfaceLink);
  IoSetDeviceInterfaceState(&e->interfaceLink, TRUE);
  return true;
}

// Undoes the registration from the outside in: the interface is disabled first, then its values
// become 0, and only then does the object lose the extension's reference. The link goes last
// because the earlier steps still need its name.
void UnregisterGsifInterface(GsifDeviceExtension* e) {
  IoSetDeviceInterfaceState(&e->interfaceLink, FALSE);
  WriteValues(e, false);
  zelq::nt::DropShortAddress(e);
  if (e->gsifInterface) {
    DbgPrint("Releasing GSIF interface\n");
    e->gsifInterface->Release();
    e->gsifInterface = nullptr;
  }
  ForgetLink(e);
}

// Fills the record's file name and the field one in either case, but interfaceAddress only on
// success. A null extension, or one whose interface is not registered, gives STATUS_UNSUCCESSFUL.
NTSTATUS GetInterface(void* record, void* deviceExtension) {
  DbgPrint("GSIF GetInterface\n");
  auto* r = static_cast<gsif::InterfaceRecord*>(record);
  static const char kDriverFile[] = "brolvane64.sys";
  // 14 characters and the terminator; a changed name must still fit the record's field.
  static_assert(sizeof kDriverFile == 15);
  RtlCopyMemory(r->driverFile, kDriverFile, sizeof kDriverFile);
  r->one = 1;
  auto* e = static_cast<GsifDeviceExtension*>(deviceExtension);
  if (e && e->gsifInterface) {
    // The cast comes before the conversion to an integer because the object has several bases: the
    // host must get the address of the gsif::Interface part, whose virtual table it calls through.
    r->interfaceAddress = reinterpret_cast<uintptr_t>(static_cast<gsif::Interface*>(e->gsifInterface));
    return STATUS_SUCCESS;
  }
  DbgPrint("GSIF failed to get Interface\n");
  return STATUS_UNSUCCESSFUL;
}

}  // namespace brolvane
