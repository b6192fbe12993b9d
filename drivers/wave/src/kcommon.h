// What every object of the wave driver shares: pool allocation with the
// driver's tag, zeroed; the failure trace; the port-class reference style.
#pragma once
#include <cstring>
#include <new>

#include "busclient/bus_client.h"
#include "busclient/bus_link.h"
#include "portcls.h"
#include "zelq/counted.h"

namespace ostrelin {

inline constexpr ULONG kTag = ZelqPoolTag("ZELQ");

#define OSTRELIN_FAILED() DbgPrint("Status Failed at %s line %d\n", __FILE__, __LINE__)

// Non-paged pool with the driver's tag, zeroed before construction.
struct PoolObject {
  static void* operator new(size_t bytes) noexcept {
    void* p = ExAllocatePoolWithTag(NonPagedPool, bytes, kTag);
    if (p) std::memset(p, 0, bytes);
    return p;
  }
  static void operator delete(void* p) {
    if (p) ExFreePoolWithTag(p, kTag);
  }
};

// The non-delegating unknown of an object built in the port-class style:
// the count starts at 0; the last release deletes the object.
class UnknownBase : public PoolObject, private zelq::RefCounted {
 public:
  explicit UnknownBase(PUNKNOWN outer) : RefCounted(0), outer_(outer) {}
  virtual NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) = 0;
  ULONG NonDelegatingAddRef() { return Retain(); }
  ULONG NonDelegatingRelease() { return Drop(); }

 protected:
  PUNKNOWN outer_;  // null: the object's own unknown

 private:
  void LastReferenceGone() override {
    DbgPrint("Releasing %16p\n", static_cast<void*>(this));
    delete this;
  }
};

// The public interfaces forward to the outer unknown, or to the object's own.
#define OSTRELIN_FORWARD_UNKNOWN                                                                    \
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override {                                     \
    return outer_ ? outer_->QueryInterface(iid, object) : NonDelegatingQueryInterface(iid, object); \
  }                                                                                                 \
  ULONG AddRef() override { return outer_ ? outer_->AddRef() : NonDelegatingAddRef(); }             \
  ULONG Release() override { return outer_ ? outer_->Release() : NonDelegatingRelease(); }

// Driver-wide state of the image.
struct DriverGlobals {
  WCHAR registryPath[256];
  BusLink* busLink;
  ULONG busLinkContext;
  PRESOURCELIST resources;
};
DriverGlobals& Globals();

}  // namespace ostrelin
