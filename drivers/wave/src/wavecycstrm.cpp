#include "wavecycstrm.h"

#include "Interrupter.h"
#include "Wavecyc.h"

namespace ostrelin {

SyncCounters& OutputSync() {
  static SyncCounters counters;
  return counters;
}
SyncCounters& InputSync() {
  static SyncCounters counters;
  return counters;
}

// SampleEngine

SampleEngine::~SampleEngine() {
  if (dma_) dma_->Release();
}

NTSTATUS SampleEngine::Construct(ULONG firstChannel, ULONG channels, ULONG sampleSize, bool capture) {
  status_.code = 0;
  ULONG inputs = busclient::GetInputCount(&status_);
  ULONG outputs = busclient::GetOutputCount(&status_);
  ULONG multiple = busclient::GetBufferSize(&status_);
  // A refused query or no blocks would give a buffer of nothing; channels
  // past the interface's would reach another device's slots.
  ULONG available = capture ? inputs : outputs;
  if (status_.code != 0 || multiple == 0 || channels == 0 || firstChannel + channels > available) {
    OSTRELIN_FAILED();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  capture_ = capture;
  channels_ = channels;
  multiple_ = multiple;
  fSampleSize = sampleSize;
  periodSamples_ = channels * multiple * 16;
  periodBytes_ = periodSamples_ * sampleSize;
  fDmaSizeSamples = 2 * periodSamples_;
  blockWords_ = sampleSize == 4 ? channels * 16 : channels * 8;
  blockBytes_ = blockWords_ * 4;
  stride_ = (inputs + outputs) * 16;
  channelOffset_ = capture ? (outputs + firstChannel) * 16 : firstChannel * 16;
  DbgPrint(sampleSize == 4 ? "Using 32 bit engine\n" : "Using 16 bit engine\n");
  return STATUS_SUCCESS;
}

NTSTATUS SampleEngine::AllocateBuffer(SoftDmaChannel** channel) {
  *channel = nullptr;
  if (dma_) return STATUS_INVALID_PARAMETER;
  DbgPrint("fSampleSize %d fDmaSizeSamples %d\n", static_cast<int>(fSampleSize), static_cast<int>(fDmaSizeSamples));
  NTSTATUS status = SoftDmaChannel::Create(&dma_);
  if (!NT_SUCCESS(status)) {
    dma_ = nullptr;
    OSTRELIN_FAILED();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  DbgPrint("Max buffer size = %d, requesting %d\n", static_cast<int>(dma_->MaximumBufferSize()),
           static_cast<int>(fDmaSizeSamples * fSampleSize));
  status = dma_->AllocateBuffer(fDmaSizeSamples * fSampleSize, nullptr);
  if (!NT_SUCCESS(status)) {
    OSTRELIN_FAILED();
    return status;
  }
  buffer_ = static_cast<uint8_t*>(dma_->SystemAddress());
  if (!buffer_) {
    OSTRELIN_FAILED();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  dma_->AddRef();
  *channel = dma_;
  Clear();
  return STATUS_SUCCESS;
}

void SampleEngine::Clear() {
  if (buffer_) std::memset(buffer_, 0, fDmaSizeSamples * fSampleSize);
}

ULONG SampleEngine::PositionBytes() const {
  return __atomic_load_n(&position_, __ATOMIC_ACQUIRE) >= periodSamples_ ? periodBytes_ : 0;
}

void SampleEngine32::Render(int32_t* area) {
  auto* s = reinterpret_cast<int32_t*>(buffer_ + size_t{position_} * 4);
  uint32_t* h = reinterpret_cast<uint32_t*>(area) + channelOffset_;
  for (ULONG b = 0; b < multiple_; ++b) {
    for (ULONG c = 0; c < channels_; ++c)
      for (ULONG f = 0; f < 16; ++f) h[c * 16 + f] += static_cast<uint32_t>(s[f * channels_ + c]);
    std::memset(s, 0, blockBytes_);
    s += blockWords_;
    h += stride_;
  }
  Advance();
}

void SampleEngine32::Capture(const int32_t* area) {
  auto* s = reinterpret_cast<int32_t*>(buffer_ + size_t{position_} * 4);
  const int32_t* h = area + channelOffset_;
  for (ULONG b = 0; b < multiple_; ++b) {
    for (ULONG c = 0; c < channels_; ++c)
      for (ULONG f = 0; f < 16; ++f) s[f * channels_ + c] = h[c * 16 + f];
    s += blockWords_;
    h += stride_;
  }
  Advance();
}

void SampleEngine16::Render(int32_t* area) {
  auto* s = reinterpret_cast<uint32_t*>(buffer_ + size_t{position_} * 2);
  uint32_t* h = reinterpret_cast<uint32_t*>(area) + channelOffset_;
  ULONG pairs = channels_ / 2;
  for (ULONG b = 0; b < multiple_; ++b) {
    for (ULONG p = 0; p < pairs; ++p) {
      uint32_t* even = h + 2 * p * 16;
      uint32_t* odd = even + 16;
      for (ULONG f = 0; f < 16; ++f) {
        uint32_t w = s[f * pairs + p];
        even[f] += w << 16;
        odd[f] += w & 0xFFFF0000u;
      }
    }
    std::memset(s, 0, blockBytes_);
    s += blockWords_;
    h += stride_;
  }
  Advance();
}

void SampleEngine16::Capture(const int32_t* area) {
  auto* s = reinterpret_cast<uint32_t*>(buffer_ + size_t{position_} * 2);
  auto* h = reinterpret_cast<const uint32_t*>(area) + channelOffset_;
  ULONG pairs = channels_ / 2;
  for (ULONG b = 0; b < multiple_; ++b) {
    for (ULONG p = 0; p < pairs; ++p) {
      const uint32_t* even = h + 2 * p * 16;
      const uint32_t* odd = even + 16;
      // Unsigned: the even channel's sign must not spill into the odd one.
      for (ULONG f = 0; f < 16; ++f) s[f * pairs + p] = (even[f] >> 16) | (odd[f] & 0xFFFF0000u);
    }
    s += blockWords_;
    h += stride_;
  }
  Advance();
}

// CZelqWaveCyclicStream

NTSTATUS CZelqWaveCyclicStream::Create(CZelqWaveCyclicStream** stream, PUNKNOWN outer) {
  auto* s = new CZelqWaveCyclicStream(outer);
  *stream = s;
  if (!s) return STATUS_INSUFFICIENT_RESOURCES;
  s->interrupter_ = Interrupter::Acquire();
  s->NonDelegatingAddRef();
  return STATUS_SUCCESS;
}

NTSTATUS CZelqWaveCyclicStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (iid == IID_IUnknown) {
    *object = static_cast<IMiniportWaveCyclicStream*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS CZelqWaveCyclicStream::Init(WaveCyclicMiniport* miniport, ULONG firstChannel, ULONG channels, bool capture,
                                     ULONG bypassSync, PKSDATAFORMAT format, PSERVICEGROUP* serviceGroup,
                                     PDMACHANNEL* dmaChannel, NoisyStartCludge* keeper) {
  bypassSync_ = bypassSync;
  channels_ = channels;
  capture_ = capture;
  firstChannel_ = firstChannel;
  miniport_ = miniport;
  NTSTATUS status = SetFormat(format);
  if (!NT_SUCCESS(status)) {
    miniport_ = nullptr;
    return status;
  }
  miniport_->AddRef();
  status = PcNewServiceGroup(&serviceGroup_, nullptr);
  if (!NT_SUCCESS(status)) {
    serviceGroup_ = nullptr;
    OSTRELIN_FAILED();
    return status;
  }
  serviceGroup_->AddRef();
  *serviceGroup = serviceGroup_;
  ULONG sampleSize = bits_ <= 16 ? 2 : 4;
  if (sampleSize == 4) engine_ = new SampleEngine32;
  else engine_ = new SampleEngine16;
  if (!engine_) {
    OSTRELIN_FAILED();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  status = engine_->Construct(firstChannel, channels, sampleSize, capture);
  SoftDmaChannel* dma = nullptr;
  if (NT_SUCCESS(status)) status = engine_->AllocateBuffer(&dma);
  if (!NT_SUCCESS(status)) {
    delete engine_;
    engine_ = nullptr;
    OSTRELIN_FAILED();
    return status;
  }
  *dmaChannel = dma;
  __atomic_store_n(&state_, KSSTATE_STOP, __ATOMIC_SEQ_CST);
  if (interrupter_) interrupter_->MaybeStartAudio(this);
  keeper_ = keeper;
  if (keeper_) keeper_->StreamCreated();
  return STATUS_SUCCESS;
}

CZelqWaveCyclicStream::~CZelqWaveCyclicStream() {
  if (keeper_) keeper_->StreamDestroyed();
  if (interrupter_) interrupter_->MaybeStopAudio(this);
  // A stream that goes while paused or running gives its place in the
  // start synchronisation back.
  if (__atomic_load_n(&state_, __ATOMIC_SEQ_CST) != KSSTATE_STOP) SetState(KSSTATE_ACQUIRE);
  if (miniport_) miniport_->Release();
  if (serviceGroup_) serviceGroup_->Release();
  delete engine_;
  if (interrupter_) interrupter_->Release();
}

NTSTATUS CZelqWaveCyclicStream::SetFormat(PKSDATAFORMAT format) {
  if (__atomic_load_n(&state_, __ATOMIC_SEQ_CST) == KSSTATE_RUN) return STATUS_UNSUCCESSFUL;
  if (!interrupter_ || !interrupter_->Registered()) return STATUS_NOT_IMPLEMENTED;
  if (!format || format->FormatSize < sizeof(KSDATAFORMAT_WAVEFORMATEX)) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  // DirectSound answers carry their wave format after the buffer flags.
  bool dsound = format->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND;
  if (dsound && format->FormatSize < sizeof(KSDATAFORMAT_DSOUND)) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  auto* wave = dsound ? &reinterpret_cast<KSDATAFORMAT_DSOUND*>(format)->BufferDesc.WaveFormatEx
                      : &reinterpret_cast<PKSDATAFORMAT_WAVEFORMATEX>(format)->WaveFormatEx;
  WAVEFORMATEX w;
  std::memcpy(&w, wave, sizeof w);
  DbgPrint("FW Wave BlockAlign = %d, Channels = %d rate %d\n", w.nBlockAlign, w.nChannels,
           static_cast<int>(w.nSamplesPerSec));
  bool pcmTag = w.wFormatTag == WAVE_FORMAT_PCM ||
                (w.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->FormatSize >= sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE) &&
                 reinterpret_cast<KSDATAFORMAT_WAVEFORMATEXTENSIBLE*>(format)->WaveFormatExt.SubFormat ==
                     KSDATAFORMAT_SUBTYPE_PCM);
  if (format->MajorFormat != KSDATAFORMAT_TYPE_AUDIO || format->SubFormat != KSDATAFORMAT_SUBTYPE_PCM ||
      (format->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX && !dsound) || !pcmTag || w.wBitsPerSample < 16 ||
      w.wBitsPerSample > 32) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  if (w.nChannels != channels_) {
    DbgPrint("FW Wave channels don't match\n");
    wave->nChannels = static_cast<USHORT>(channels_);
    return STATUS_NOT_IMPLEMENTED;
  }
  ULONG bytes = w.nBlockAlign % w.nChannels == 0 ? w.nBlockAlign / w.nChannels : 0;
  if (bytes == 2 && w.wBitsPerSample != 16) {
    DbgPrint("FW Wave block align does not match n channels %d\n", w.wBitsPerSample);
    wave->wBitsPerSample = 16;
    return STATUS_NOT_IMPLEMENTED;
  }
  if (bytes == 4 && w.wBitsPerSample < 24) {
    DbgPrint("FW Wave block align does not match n channels %d\n", w.wBitsPerSample);
    wave->wBitsPerSample = 32;
    return STATUS_NOT_IMPLEMENTED;
  }
  if (bytes != 2 && bytes != 4) {
    DbgPrint("FW Wave block align does not match n channels\n");
    wave->nBlockAlign = static_cast<USHORT>(channels_ * 4);
    wave->nChannels = static_cast<USHORT>(channels_);
    return STATUS_NOT_IMPLEMENTED;
  }
  // Two 16-bit channels share each word of the engine.
  if (bytes == 2 && channels_ % 2 != 0) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  // The engine and its buffer were made for the first format's sample size.
  if (engine_ && (bits_ <= 16) != (bytes == 2)) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  ApiStatus status{};
  if (miniport_->SetRate(&status, w.nSamplesPerSec) != w.nSamplesPerSec) {
    DbgPrint("FW Wave sample rate mismatch %d\n", static_cast<int>(w.nSamplesPerSec));
    return STATUS_NOT_IMPLEMENTED;
  }
  rate_ = w.nSamplesPerSec;
  bits_ = bytes == 2 ? 16 : w.wBitsPerSample;
  DbgPrint("FW Wave rate = %d, bits = %d\n", static_cast<int>(rate_), static_cast<int>(bits_));
  return STATUS_SUCCESS;
}

ULONG CZelqWaveCyclicStream::SetNotificationFreq(ULONG interval, PULONG framingSize) {
  if (engine_) *framingSize = engine_->PeriodBytes();
  return interval;
}

NTSTATUS CZelqWaveCyclicStream::SetState(KSSTATE state) {
  SyncCounters& sync = capture_ ? InputSync() : OutputSync();
  LONG now = __atomic_load_n(&state_, __ATOMIC_SEQ_CST);
  switch (state) {
    case KSSTATE_STOP:
      DbgPrint("FW Wave: Stop state\n");
      break;
    case KSSTATE_ACQUIRE:
      DbgPrint("FW Wave: Aquire state\n");
      if (now == KSSTATE_RUN) {
        DbgPrint("WaveQ60: Stop called from start state...");
        InterlockedDecrement(&sync.running);
        InterlockedDecrement(&sync.prepared);
      } else if (now == KSSTATE_PAUSE) {
        InterlockedDecrement(&sync.prepared);
      }
      if (now != KSSTATE_STOP && __atomic_load_n(&sync.running, __ATOMIC_SEQ_CST) == 0)
        InterlockedExchange(&sync.synchronised, 0);
      InterlockedExchange(&state_, KSSTATE_STOP);
      break;
    case KSSTATE_PAUSE:
      DbgPrint("FW Wave: Pause state\n");
      if (engine_) engine_->Clear();
      if (now == KSSTATE_RUN) InterlockedDecrement(&sync.running);
      else if (now == KSSTATE_STOP) InterlockedIncrement(&sync.prepared);
      InterlockedExchange(&state_, KSSTATE_PAUSE);
      break;
    case KSSTATE_RUN: {
      DbgPrint("FW Wave: Run state\n");
      if (now == KSSTATE_RUN) break;
      InterlockedExchange(&state_, KSSTATE_RUN);
      LONG running = InterlockedIncrement(&sync.running);
      if (running >= __atomic_load_n(&sync.prepared, __ATOMIC_SEQ_CST)) InterlockedExchange(&sync.synchronised, 1);
      DbgPrint(capture_ ? "run fStaticInputSyncronized = %d\n" : "run fStaticOutputSyncronized = %d\n",
               static_cast<int>(__atomic_load_n(&sync.synchronised, __ATOMIC_SEQ_CST)));
      break;
    }
    default:
      break;
  }
  return STATUS_SUCCESS;
}

NTSTATUS CZelqWaveCyclicStream::GetPosition(PULONG position) {
  if (engine_) *position = engine_->PositionBytes();
  return STATUS_SUCCESS;
}

NTSTATUS CZelqWaveCyclicStream::NormalizePhysicalPosition(PLONGLONG) {
  DbgPrint("CZelqWaveCyclicStream::NormalizePhysicalPosition\n");
  return STATUS_NOT_SUPPORTED;
}

void CZelqWaveCyclicStream::ServicePeriod(const int32_t* inputs, int32_t* outputs) {
  SyncCounters& sync = capture_ ? InputSync() : OutputSync();
  bool served = __atomic_load_n(&sync.synchronised, __ATOMIC_SEQ_CST) || bypassSync_;
  if (!served || __atomic_load_n(&state_, __ATOMIC_SEQ_CST) != KSSTATE_RUN || !engine_) return;
  engine_->Transfer(inputs, outputs);
  if (serviceGroup_ && miniport_->Port()) miniport_->Port()->Notify(serviceGroup_);
}

void CZelqWaveCyclicStream::Clear() {
  if (!engine_) return;
  DbgPrint("Clearing stream buffer %p %d %d", static_cast<void*>(this), static_cast<int>(channels_),
           static_cast<int>(capture_));
  engine_->Clear();
}

}  // namespace ostrelin
