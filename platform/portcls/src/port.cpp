// The wave-cyclic port and service groups.
#include <atomic>
#include <map>
#include <new>

#include "port_internal.h"
#include "zelq/nt_host.h"

namespace zelq::pc {

// Ties a miniport to the host through a reference-counted port and passes a period's notification
// on to sinks. Init takes a reference on the miniport while the miniport may hold the port, and
// Close breaks that cycle when a registration ends or an unregistered port is down to one
// reference. A notification runs from Notify through a deferred call to the group's RequestService
// and from there to each member. The free functions lend the adapter and pin code the port and its
// per-pin instance counts.
class WaveCyclicPort final : public zelq::Counted<IPortWaveCyclic> {
 public:
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_IUnknown || iid == IID_IPort || iid == IID_IPortWaveCyclic) {
      AddRef();
      *object = static_cast<IPortWaveCyclic*>(this);
      return STATUS_SUCCESS;
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  // The miniport holds the port too: once nobody else can reach an
  // unregistered port, it lets its miniport go, which lets the port go.
  ULONG Release() override {
    // At 0 the object may already be gone, so members are read only when one reference is left.
    ULONG n = Drop();
    if (n == 1 && !registered_.load() && miniport_) Close();
    return n;
  }

  // The exchange hands the pointer to one caller only, so the miniport is released once. It is
  // cleared before the release because the miniport may release this port in turn and re-enter
  // Release.
  void Close() {
    PMINIPORTWAVECYCLIC m = static_cast<PMINIPORTWAVECYCLIC>(
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&miniport_), nullptr));
    if (m) m->Release();
  }

  NTSTATUS Init(PDEVICE_OBJECT deviceObject, PIRP, PUNKNOWN unknownMiniport, PUNKNOWN unknownAdapter,
                PRESOURCELIST resourceList) override {
    if (miniport_) return STATUS_INVALID_DEVICE_REQUEST;
    PVOID m = nullptr;
    // The reference this query returns becomes the port's own; a failure further down gives it
    // back.
    NTSTATUS status = unknownMiniport->QueryInterface(IID_IMiniportWaveCyclic, &m);
    if (!NT_SUCCESS(status) || !m) return NT_SUCCESS(status) ? STATUS_INVALID_PARAMETER : status;
    auto* miniport = static_cast<PMINIPORTWAVECYCLIC>(m);
    status = miniport->Init(unknownAdapter, resourceList, this);
    PPCFILTER_DESCRIPTOR description = nullptr;
    if (NT_SUCCESS(status)) status = miniport->GetDescription(&description);
    if (NT_SUCCESS(status) && !description) status = STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(status)) {
      miniport->Release();
      return status;
    }
    // Set only after every step succeeded, so a failed Init leaves the port unbound and open to
    // another try.
    miniport_ = miniport;
    description_ = description;
    device_ = deviceObject;
    return STATUS_SUCCESS;
  }

  void Notify(PSERVICEGROUP group) override {
    if (!group) return;
    // The group's members are served once the period's caller is done.
    group->AddRef();
    // The queued call owns the reference taken above, so the group outlives a pin closed in the
    // meantime.
    zelq::nt::QueueDeferredCall(
        [](void* g) {
          auto* sg = static_cast<PSERVICEGROUP>(g);
          sg->RequestService();
          sg->Release();
        },
        group);
  }

  PMINIPORTWAVECYCLIC miniport_ = nullptr;
  PPCFILTER_DESCRIPTOR description_ = nullptr;
  PDEVICE_OBJECT device_ = nullptr;
  std::mutex lock_;
  // Open instances by pin id, guarded by lock_; a pin's entry starts at 0 on first use.
  std::map<ULONG, ULONG> instances_;
  std::atomic<bool> registered_{false};

 private:
  // Reached with a miniport still set when the miniport holds no reference: the count then falls
  // from 1 to 0 without Close.
  ~WaveCyclicPort() {
    if (miniport_) miniport_->Release();
  }
};

WaveCyclicPort* PortOf(PUNKNOWN unknown) {
  PVOID p = nullptr;
  if (!unknown || !NT_SUCCESS(unknown->QueryInterface(IID_IPortWaveCyclic, &p)) || !p) return nullptr;
  auto* port = static_cast<WaveCyclicPort*>(static_cast<IPortWaveCyclic*>(p));
  port->Release();  // the caller holds the port
  return port;
}

void SetRegistered(WaveCyclicPort* port, bool registered) {
  port->registered_ = registered;
  if (!registered) port->Close();
}

// Borrowed, and null before a successful Init and again after Close.
PMINIPORTWAVECYCLIC MiniportOf(WaveCyclicPort* port) { return port->miniport_; }
const PCFILTER_DESCRIPTOR* DescriptorOf(WaveCyclicPort* port) { return port->description_; }

// Test and count share one lock, so two opens cannot both take the last place. With a limit of 1
// the first call moves 0 to 1 and the second is refused.
bool TakeInstance(WaveCyclicPort* port, ULONG pin, ULONG limit) {
  std::lock_guard<std::mutex> g(port->lock_);
  ULONG& n = port->instances_[pin];
  if (n >= limit) return false;
  ++n;
  return true;
}

// Needs an earlier successful TakeInstance for the same pin: below 0 the unsigned count would wrap
// and block later opens.
void DropInstance(WaveCyclicPort* port, ULONG pin) {
  std::lock_guard<std::mutex> g(port->lock_);
  --port->instances_[pin];
}

namespace {

class ServiceGroup final : public zelq::Counted<IServiceGroup> {
 public:
  ServiceGroup() { KeInitializeSpinLock(&lock_); }
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_IUnknown || iid == IID_IServiceSink || iid == IID_IServiceGroup) {
      AddRef();
      *object = static_cast<IServiceGroup*>(this);
      return STATUS_SUCCESS;
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  // Members are called under the group's lock, so a member removed has
  // been called for the last time when RemoveMember returns.
  void RequestService() override {
    KIRQL old;
    KeAcquireSpinLock(&lock_, &old);
    // Sinks run with the spin lock held, so they must not add or remove members of this group. The
    // pin's lock nests inside this one.
    for (PSERVICESINK sink : members_) sink->RequestService();
    KeReleaseSpinLock(&lock_, old);
  }
  NTSTATUS AddMember(PSERVICESINK sink) override {
    KIRQL old;
    KeAcquireSpinLock(&lock_, &old);
    members_.push_back(sink);
    KeReleaseSpinLock(&lock_, old);
    sink->AddRef();
    return STATUS_SUCCESS;
  }
  // Removes one entry per call and ignores an unknown sink. The release comes after unlocking, so
  // a sink's teardown does not run under the lock.
  void RemoveMember(PSERVICESINK sink) override {
    bool found = false;
    KIRQL old;
    KeAcquireSpinLock(&lock_, &old);
    for (auto it = members_.begin(); it != members_.end(); ++it) {
      if (*it == sink) {
        members_.erase(it);
        found = true;
        break;
      }
    }
    KeReleaseSpinLock(&lock_, old);
    if (found) sink->Release();
  }

 private:
  ~ServiceGroup() {
    for (PSERVICESINK sink : members_) sink->Release();
  }
  KSPIN_LOCK lock_;
  std::vector<PSERVICESINK> members_;
};

}  // namespace

}  // namespace zelq::pc

NTSTATUS PcNewPort(PPORT* port, REFCLSID classId) {
  *port = nullptr;
  if (classId != CLSID_PortWaveCyclic) return STATUS_NOT_SUPPORTED;
  auto* p = new (std::nothrow) zelq::pc::WaveCyclicPort;
  if (!p) return STATUS_INSUFFICIENT_RESOURCES;
  *port = p;
  return STATUS_SUCCESS;
}

// Groups are never aggregated: the outer unknown is not used.
NTSTATUS PcNewServiceGroup(PSERVICEGROUP* group, PUNKNOWN) {
  *group = new (std::nothrow) zelq::pc::ServiceGroup;
  return *group ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}
