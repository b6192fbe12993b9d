// Pins of the host's audio stack over a wave-cyclic port.
#include <algorithm>
#include <cstring>
#include <new>

#include "port_internal.h"
#include "zelq/pc_host.h"

namespace zelq::pc {

namespace {

// What a pin answers to a format: the port checks it against the pin's
// ranges before the miniport sees it.
// A DirectSound format is a wave format behind its buffer flags.
bool InRange(const KSDATAFORMAT* format, const KSDATARANGE* range) {
  bool dsound =
      format->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND && range->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  if (format->MajorFormat != range->MajorFormat || format->SubFormat != range->SubFormat ||
      (format->Specifier != range->Specifier && !dsound))
    return false;
  if (range->FormatSize < sizeof(KSDATARANGE_AUDIO) || range->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
    return true;
  if (format->FormatSize < (dsound ? sizeof(KSDATAFORMAT_DSOUND) : sizeof(KSDATAFORMAT_WAVEFORMATEX))) return false;
  auto* audio = reinterpret_cast<const KSDATARANGE_AUDIO*>(range);
  WAVEFORMATEX wave;
  if (dsound)
    std::memcpy(&wave, &reinterpret_cast<const KSDATAFORMAT_DSOUND*>(format)->BufferDesc.WaveFormatEx, sizeof wave);
  else
    std::memcpy(&wave, &reinterpret_cast<const KSDATAFORMAT_WAVEFORMATEX*>(format)->WaveFormatEx, sizeof wave);
  return wave.nChannels <= audio->MaximumChannels && wave.wBitsPerSample >= audio->MinimumBitsPerSample &&
         wave.wBitsPerSample <= audio->MaximumBitsPerSample && wave.nSamplesPerSec >= audio->MinimumSampleFrequency &&
         wave.nSamplesPerSec <= audio->MaximumSampleFrequency;
}

const PCPIN_DESCRIPTOR* PinOf(const PCFILTER_DESCRIPTOR* d, ULONG pin) {
  if (!d || pin >= d->PinCount) return nullptr;
  return reinterpret_cast<const PCPIN_DESCRIPTOR*>(reinterpret_cast<const uint8_t*>(d->Pins) + pin * d->PinSize);
}

// The port's own answer when the miniport leaves a range to it: the
// client's range must name the pin's format; the answer is the pin's
// largest format of that range as a WAVEFORMATEX.
NTSTATUS DefaultIntersection(const KSDATARANGE* client, const KSDATARANGE* own, std::vector<uint8_t>* answer) {
  if (client->MajorFormat != own->MajorFormat || client->SubFormat != own->SubFormat) return STATUS_NO_MATCH;
  if (own->FormatSize < sizeof(KSDATARANGE_AUDIO)) {
    answer->assign(reinterpret_cast<const uint8_t*>(own), reinterpret_cast<const uint8_t*>(own) + sizeof *own);
    return STATUS_SUCCESS;
  }
  auto* audio = reinterpret_cast<const KSDATARANGE_AUDIO*>(own);
  KSDATAFORMAT_WAVEFORMATEX f{};
  f.DataFormat = *own;
  f.DataFormat.FormatSize = sizeof f;
  WAVEFORMATEX& w = f.WaveFormatEx;
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = static_cast<USHORT>(audio->MaximumChannels);
  w.nSamplesPerSec = audio->MaximumSampleFrequency;
  w.wBitsPerSample = static_cast<USHORT>(audio->MaximumBitsPerSample);
  w.nBlockAlign = static_cast<USHORT>(w.nChannels * w.wBitsPerSample / 8);
  w.nAvgBytesPerSec = w.nBlockAlign * w.nSamplesPerSec;
  f.DataFormat.SampleSize = w.nBlockAlign;
  answer->assign(reinterpret_cast<const uint8_t*>(&f), reinterpret_cast<const uint8_t*>(&f) + sizeof f);
  return STATUS_SUCCESS;
}

}  // namespace

class Pin::Sink final : public zelq::Counted<IServiceSink> {
 public:
  explicit Sink(Pin* pin) : pin_(pin) {}
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_IUnknown || iid == IID_IServiceSink) {
      AddRef();
      *object = static_cast<IServiceSink*>(this);
      return STATUS_SUCCESS;
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  void RequestService() override { pin_->Service(); }

 private:
  ~Sink() = default;
  Pin* pin_;
};

const PCFILTER_DESCRIPTOR* Description(PDEVICE_OBJECT device, const std::u16string& subdevice) {
  PUNKNOWN unknown = FindSubdevice(device, subdevice);
  if (!unknown) return nullptr;
  WaveCyclicPort* port = PortOf(unknown);
  const PCFILTER_DESCRIPTOR* d = port ? DescriptorOf(port) : nullptr;
  unknown->Release();  // the registration keeps it
  return d;
}

NTSTATUS Intersect(PDEVICE_OBJECT device, const std::u16string& subdevice, ULONG pin, const KSDATARANGE* client,
                   std::vector<uint8_t>* answer) {
  answer->clear();
  PUNKNOWN unknown = FindSubdevice(device, subdevice);
  if (!unknown) return STATUS_OBJECT_NAME_NOT_FOUND;
  WaveCyclicPort* port = PortOf(unknown);
  PMINIPORTWAVECYCLIC miniport = port ? MiniportOf(port) : nullptr;
  const PCPIN_DESCRIPTOR* p = miniport ? PinOf(DescriptorOf(port), pin) : nullptr;
  NTSTATUS result = p ? STATUS_NO_MATCH : STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; p && i < p->KsPinDescriptor.DataRangesCount; ++i) {
    PKSDATARANGE own = p->KsPinDescriptor.DataRanges[i];
    ULONG needed = 0;
    // The miniport is asked first with no buffer, for the size it needs;
    // STATUS_NOT_SUPPORTED hands the range to the port's own intersection.
    NTSTATUS status = miniport->DataRangeIntersection(pin, const_cast<PKSDATARANGE>(client), own, 0, nullptr, &needed);
    if (status == STATUS_NOT_SUPPORTED) {
      status = DefaultIntersection(client, own, answer);
    } else if (status == STATUS_BUFFER_OVERFLOW && needed) {
      answer->assign(needed, 0);
      ULONG got = 0;
      status =
          miniport->DataRangeIntersection(pin, const_cast<PKSDATARANGE>(client), own, needed, answer->data(), &got);
      if (NT_SUCCESS(status)) answer->resize(std::min(got, needed));
    }
    if (NT_SUCCESS(status)) {
      result = STATUS_SUCCESS;
      break;
    }
    answer->clear();
    // "No match" for one range is not a failure while others remain; any
    // other error is what the caller hears if nothing matches.
    if (status != STATUS_NO_MATCH) result = status;
  }
  unknown->Release();
  return result;
}

NTSTATUS Pin::Open(PDEVICE_OBJECT device, const std::u16string& subdevice, ULONG pinId, const KSDATAFORMAT* format,
                   std::unique_ptr<Pin>* opened) {
  opened->reset();
  PUNKNOWN unknown = FindSubdevice(device, subdevice);
  if (!unknown) return STATUS_OBJECT_NAME_NOT_FOUND;
  std::unique_ptr<Pin> pin(new Pin);
  pin->device_ = device;
  pin->port_ = unknown;
  pin->pinId_ = pinId;
  WaveCyclicPort* port = PortOf(unknown);
  PMINIPORTWAVECYCLIC miniport = port ? MiniportOf(port) : nullptr;
  const PCPIN_DESCRIPTOR* p = miniport ? PinOf(DescriptorOf(port), pinId) : nullptr;
  // Bridge pins stand for analogue connections inside the device; they
  // describe the topology and can never be opened as streams.
  if (!p || p->KsPinDescriptor.Communication == KSPIN_COMMUNICATION_BRIDGE) return STATUS_INVALID_PARAMETER;
  bool match = false;
  for (ULONG i = 0; i < p->KsPinDescriptor.DataRangesCount; ++i)
    match = match || InRange(format, p->KsPinDescriptor.DataRanges[i]);
  if (!match) return STATUS_NO_MATCH;
  // Past the pin's instance limit the open is "busy", which clients take as
  // "try another device", not as an error in what they asked.
  if (!TakeInstance(port, pinId, p->MaxFilterInstanceCount)) return STATUS_DEVICE_BUSY;
  pin->taken_ = true;
  pin->capture_ = p->KsPinDescriptor.DataFlow == KSPIN_DATAFLOW_OUT;
  NTSTATUS status = miniport->NewStream(&pin->stream_, nullptr, NonPagedPool, pinId, pin->capture_,
                                        const_cast<PKSDATAFORMAT>(format), &pin->dma_, &pin->group_);
  if (!NT_SUCCESS(status)) {
    pin->stream_ = nullptr;
    pin->dma_ = nullptr;
    pin->group_ = nullptr;
    return status;
  }
  if (!pin->stream_ || !pin->dma_) return STATUS_UNSUCCESSFUL;
  pin->bufferBytes_ = pin->dma_->BufferSize();
  if (pin->bufferBytes_ == 0 || !pin->dma_->SystemAddress()) return STATUS_UNSUCCESSFUL;
  pin->stream_->SetNotificationFreq(10, &pin->framing_);
  if (pin->group_) {
    pin->sink_ = new Sink(pin.get());
    pin->group_->AddMember(pin->sink_);
  }
  *opened = std::move(pin);
  return STATUS_SUCCESS;
}

Pin::~Pin() {
  if (stream_) SetState(KSSTATE_STOP);
  if (group_ && sink_) group_->RemoveMember(sink_);
  if (sink_) sink_->Release();
  if (stream_) stream_->Release();
  if (dma_) dma_->Release();
  if (group_) group_->Release();
  if (taken_) DropInstance(PortOf(port_), pinId_);
  if (port_) port_->Release();
}

NTSTATUS Pin::SetFormat(const KSDATAFORMAT* format) { return stream_->SetFormat(const_cast<PKSDATAFORMAT>(format)); }

// State changes and the service exclude each other, as the port's own
// lock keeps its service from a stream changing state.
NTSTATUS Pin::SetState(KSSTATE target) {
  std::lock_guard<std::mutex> g(lock_);
  // Streams go through every state in between (STOP, ACQUIRE, PAUSE, RUN and
  // back), one step a call: miniports rely on never skipping one.
  while (state_ != target) {
    KSSTATE next = static_cast<KSSTATE>(state_ < target ? state_ + 1 : state_ - 1);
    if (next == KSSTATE_RUN) {
      ULONG position = 0;
      stream_->GetPosition(&position);
      last_ = position % bufferBytes_;
      // The whole buffer is filled before the stream runs.
      if (!capture_) Fill(last_, last_ + bufferBytes_);
    }
    NTSTATUS status = stream_->SetState(next);
    if (!NT_SUCCESS(status)) return status;
    state_ = next;
  }
  return STATUS_SUCCESS;
}

void Pin::Fill(ULONG from, ULONG to) {
  auto* buffer = static_cast<uint8_t*>(dma_->SystemAddress());
  for (ULONG at = from; at < to;) {
    ULONG offset = at % bufferBytes_;
    ULONG run = std::min(to - at, bufferBytes_ - offset);
    size_t have = std::min<size_t>(run, queue_.size() - queueHead_);
    if (have) std::memcpy(buffer + offset, queue_.data() + queueHead_, have);
    std::memset(buffer + offset + have, 0, run - have);
    queueHead_ += have;
    underrun_ += run - have;
    at += run;
  }
  Forget();
}

// Bytes the stream or the client has taken leave the queue: a client that
// stays ahead (or behind) never lets it run empty, and a long stream must
// not hold all it ever moved. Moving what waits once it is no more than
// what went keeps the copying to a byte per byte moved.
void Pin::Forget() {
  constexpr size_t kKeptBytes = 16384;
  if (queueHead_ == queue_.size()) {
    queue_.clear();
    queueHead_ = 0;
  } else if (queueHead_ >= kKeptBytes && queueHead_ >= queue_.size() - queueHead_) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queueHead_));
    queueHead_ = 0;
  }
}

void Pin::Service() {
  std::lock_guard<std::mutex> g(lock_);
  ULONG position = 0;
  if (!NT_SUCCESS(stream_->GetPosition(&position))) return;
  position %= bufferBytes_;
  if (position == last_) return;
  ULONG end = position > last_ ? position : position + bufferBytes_;
  if (capture_) {
    auto* buffer = static_cast<const uint8_t*>(dma_->SystemAddress());
    for (ULONG at = last_; at < end;) {
      ULONG offset = at % bufferBytes_;
      ULONG run = std::min(end - at, bufferBytes_ - offset);
      queue_.insert(queue_.end(), buffer + offset, buffer + offset + run);
      at += run;
    }
  } else {
    Fill(last_, end);
  }
  last_ = position;
  ++serviced_;
}

void Pin::Write(const void* data, size_t bytes) {
  std::lock_guard<std::mutex> g(lock_);
  auto* p = static_cast<const uint8_t*>(data);
  queue_.insert(queue_.end(), p, p + bytes);
}

size_t Pin::Read(void* data, size_t bytes) {
  std::lock_guard<std::mutex> g(lock_);
  size_t n = std::min(bytes, queue_.size() - queueHead_);
  if (n) std::memcpy(data, queue_.data() + queueHead_, n);
  queueHead_ += n;
  Forget();
  return n;
}

size_t Pin::Pending() const {
  std::lock_guard<std::mutex> g(lock_);
  return queue_.size() - queueHead_;
}

uint64_t Pin::Underrun() const {
  std::lock_guard<std::mutex> g(lock_);
  return underrun_;
}

size_t Pin::Held() const {
  std::lock_guard<std::mutex> g(lock_);
  return queue_.size();
}

uint64_t Pin::Serviced() const {
  std::lock_guard<std::mutex> g(lock_);
  return serviced_;
}

}  // namespace zelq::pc
