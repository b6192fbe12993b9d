// A wave client's open pin: the format check, the state machine with the
// start synchronisation of each direction, the position the port reads, and
// the sample engine that moves a period between the cyclic buffer and the
// bus driver's block areas.
#pragma once
#include "buffercyc.h"
#include "kcommon.h"

namespace ostrelin {

class Interrupter;
class NoisyStartCludge;
class WaveCyclicMiniport;

class SampleEngine : public PoolObject {
 public:
  virtual ~SampleEngine();
  // Reads the channel counts and the buffer multiple; a refused query, no
  // blocks or channels outside the interface's count fail the engine.
  NTSTATUS Construct(ULONG firstChannel, ULONG channels, ULONG sampleSize, bool capture);
  // The geometry the queries gave.
  void Configure(ULONG firstChannel, ULONG channels, ULONG sampleSize, bool capture, ULONG inputs, ULONG outputs,
                 ULONG multiple);
  NTSTATUS AllocateBuffer(SoftDmaChannel** channel);

  virtual void Render(int32_t* outputArea) = 0;
  virtual void Capture(const int32_t* inputArea) = 0;
  void Transfer(const int32_t* inputs, int32_t* outputs) {
    if (capture_)
      Capture(inputs);
    else
      Render(outputs);
  }
  void Clear();
  ULONG PositionBytes() const;
  ULONG PeriodBytes() const { return periodBytes_; }
  // Chooses the walks for the geometry: 256-bit ones when the processor
  // has them (the default); tests walk both ways. Asking for them without
  // the processor's support is ignored.
  void SetWideVectors(bool wide);

 protected:
  void Advance() {
    ULONG next = position_ + periodSamples_;
    __atomic_store_n(&position_, next >= fDmaSizeSamples ? 0 : next, __ATOMIC_RELEASE);
  }

  SoftDmaChannel* dma_ = nullptr;
  uint8_t* buffer_ = nullptr;
  ULONG fDmaSizeSamples = 0;
  ULONG fSampleSize = 0;
  ULONG position_ = 0;
  ULONG channels_ = 0;
  ULONG multiple_ = 0;
  ULONG periodSamples_ = 0;
  ULONG periodBytes_ = 0;
  ULONG blockWords_ = 0;
  ULONG blockBytes_ = 0;
  ULONG stride_ = 0;
  ULONG channelOffset_ = 0;
  bool capture_ = false;
  ApiStatus status_{};
  bool wide_ = false;
  // s: the period in the cyclic buffer; h: the device's first channel in
  // the area's first block.
  using RenderWalk = void (*)(uint32_t* s, uint32_t* h, ULONG blocks, ULONG stride, ULONG channels);
  using CaptureWalk = void (*)(uint32_t* s, const uint32_t* h, ULONG blocks, ULONG stride, ULONG channels);
  RenderWalk renderWalk_ = nullptr;
  CaptureWalk captureWalk_ = nullptr;
};

class SampleEngine32 final : public SampleEngine {
 public:
  void Render(int32_t* outputArea) override;
  void Capture(const int32_t* inputArea) override;
};

class SampleEngine16 final : public SampleEngine {
 public:
  void Render(int32_t* outputArea) override;
  void Capture(const int32_t* inputArea) override;
};

class CZelqWaveCyclicStream final : public IMiniportWaveCyclicStream, public UnknownBase {
 public:
  static NTSTATUS Create(CZelqWaveCyclicStream** stream, PUNKNOWN outer);
  NTSTATUS Init(WaveCyclicMiniport* miniport, ULONG firstChannel, ULONG channels, bool capture, ULONG bypassSync,
                PKSDATAFORMAT format, PSERVICEGROUP* serviceGroup, PDMACHANNEL* dmaChannel, NoisyStartCludge* keeper);

  OSTRELIN_FORWARD_UNKNOWN
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS SetFormat(PKSDATAFORMAT format) override;
  ULONG SetNotificationFreq(ULONG interval, PULONG framingSize) override;
  NTSTATUS SetState(KSSTATE state) override;
  NTSTATUS GetPosition(PULONG position) override;
  NTSTATUS NormalizePhysicalPosition(PLONGLONG physicalPosition) override;
  void Silence(PVOID /*buffer*/, ULONG /*byteCount*/) override {}

  // Under the fan-out's spin lock, once per period.
  void ServicePeriod(const int32_t* inputs, int32_t* outputs);
  void Clear();

 private:
  explicit CZelqWaveCyclicStream(PUNKNOWN outer) : UnknownBase(outer) {}
  ~CZelqWaveCyclicStream() override;

  Interrupter* interrupter_{};
  WaveCyclicMiniport* miniport_{};
  PSERVICEGROUP serviceGroup_{};
  ULONG channels_{};
  ULONG rate_{};
  ULONG bits_{};
  ULONG bypassSync_{};
  LONG state_{};
  NoisyStartCludge* keeper_{};
  SampleEngine* engine_{};
  ULONG firstChannel_{};
  bool capture_{};
};

// The start synchronisation, driver-wide, per direction.
struct SyncCounters {
  LONG prepared;
  LONG running;
  LONG synchronised;
};
SyncCounters& OutputSync();  // fStaticOutputSyncronized is its flag
SyncCounters& InputSync();   // fStaticInputSyncronized is its flag

}  // namespace ostrelin
