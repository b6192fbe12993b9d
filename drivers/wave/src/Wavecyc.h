// One wave device's miniport: its filter descriptor, data ranges, format
// intersection, streams and power changes.
#pragma once
#include "FixedWString.h"
#include "kcommon.h"

namespace ostrelin {

class NoisyStartCludge;

class WaveCyclicMiniport final : public IMiniportWaveCyclic, public IPowerNotify, public UnknownBase {
 public:
  static NTSTATUS Create(WaveCyclicMiniport** miniport, PUNKNOWN outer);

  // IMiniportWaveCyclic (query, add reference and release forwarded)
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override {
    return outer_ ? outer_->QueryInterface(iid, object) : NonDelegatingQueryInterface(iid, object);
  }
  ULONG AddRef() override { return outer_ ? outer_->AddRef() : NonDelegatingAddRef(); }
  ULONG Release() override { return outer_ ? outer_->Release() : NonDelegatingRelease(); }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override;
  NTSTATUS DataRangeIntersection(ULONG pinId, PKSDATARANGE clientRange, PKSDATARANGE ownRange, ULONG outputLength,
                                 PVOID result, PULONG resultLength) override;
  NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTWAVECYCLIC port) override;
  NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outerUnknown, POOL_TYPE poolType, ULONG pin,
                     BOOLEAN capture, PKSDATAFORMAT dataFormat, PDMACHANNEL* dmaChannel,
                     PSERVICEGROUP* serviceGroup) override;
  // The driver's own slots.
  NTSTATUS SetAdapter(PUNKNOWN adapter);
  NTSTATUS SetCapture(ULONG capture);
  NTSTATUS SetChannel(ULONG first, ULONG count, ULONG bypassSync);
  NTSTATUS GetNameStrings(FixedWString** referenceName, FixedWString** friendlyName);

  void PowerChangeNotify(POWER_STATE state) override;

  // The rate now in force, or 1 when the rate cannot be set.
  ULONG SetRate(ApiStatus* status, ULONG rate);
  PPORTWAVECYCLIC Port() const { return port_; }

 private:
  explicit WaveCyclicMiniport(PUNKNOWN outer);
  ~WaveCyclicMiniport() override;
  void BuildDescriptors();
  // The current rate (1 when it cannot be read), with the range's family
  // brought up to date.
  ULONG CurrentRate();

  PPORTWAVECYCLIC port_{};
  ULONG capture_{};
  ULONG firstChannel_{};
  ULONG channelCount_{};
  ULONG bypassSync_{};
  ULONG asleep_{};
  // The device's own part of its descriptors; the rest is shared.
  KSDATARANGE_AUDIO audioRange_{};
  PKSDATARANGE streamRanges_[1]{};
  PCPIN_DESCRIPTOR pins_[2][2]{};  // [capture][pin]
  PCFILTER_DESCRIPTOR filters_[2]{};
  FixedWString referenceName_{};
  FixedWString friendlyName_{};
  PUNKNOWN adapter_{};
  NoisyStartCludge* keeper_{};
};

}  // namespace ostrelin
