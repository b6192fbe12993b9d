/*
 * Presents one wave device to the port driver as a filter with a streaming pin, a bridge pin and
 * one node between them. The constructor builds the descriptors for both directions; the driver's
 * setters then choose direction and channels, and Init, which needs a nonzero channel count, fills
 * in the range and takes the port. The bus driver's sample rate governs the formats: CurrentRate
 * copies its family into the range that the published descriptors point to, and both the
 * intersection and SetRate go through it. NewStream passes the channel settings and the shared
 * keeper to each stream, and power changes reach that same keeper.
 */
#include "Wavecyc.h"

#include "Interrupter.h"
#include "wavecycstrm.h"

namespace ostrelin {

namespace {

// Inclusive bounds of a group of sample rates, in Hz.
struct Family {
  ULONG minimum, maximum;
};

// Picks the first family whose upper bound is not below the rate: 44100 gives 44100 to 48000, and
// 88200 gives 88200 to 96000. The error rate 1 lands in the lowest family, and a rate above 192000
// gives {0, 0}.
Family FamilyOf(ULONG rate) {
  if (rate <= 48000) return {44100, 48000};
  if (rate <= 96000) return {88200, 96000};
  if (rate <= 192000) return {176400, 192000};
  return {0, 0};
}

template <typename T, size_t N>
constexpr ULONG CountOf(const T (&)[N]) {
  return N;
}

// Every device shows the port the same filter but for its streaming pin's
// data range: Init gives that its channel count and the interface's rates.
constexpr KSDATARANGE_AUDIO kAudioRange = {
    .DataRange = {.FormatSize = sizeof(KSDATARANGE_AUDIO),
                  .Flags = 0,
                  .SampleSize = 0,
                  .Reserved = 0,
                  .MajorFormat = KSDATAFORMAT_TYPE_AUDIO,
                  .SubFormat = KSDATAFORMAT_SUBTYPE_PCM,
                  .Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},
    .MaximumChannels = 0,
    .MinimumBitsPerSample = 16,
    .MaximumBitsPerSample = 32,
    .MinimumSampleFrequency = 0,
    .MaximumSampleFrequency = 0,
};

const KSDATARANGE kBridgeRange = {
    .FormatSize = sizeof(KSDATARANGE),
    .Flags = 0,
    .SampleSize = 0,
    .Reserved = 0,
    .MajorFormat = KSDATAFORMAT_TYPE_AUDIO,
    .SubFormat = KSDATAFORMAT_SUBTYPE_ANALOG,
    .Specifier = KSDATAFORMAT_SPECIFIER_NONE,
};

// The descriptor's type takes ranges as writable; the port only reads them.
const PKSDATARANGE kBridgeRanges[] = {const_cast<PKSDATARANGE>(&kBridgeRange)};

constexpr KSPIN_DESCRIPTOR BridgePin(KSPIN_DATAFLOW flow) {
  return {.InterfacesCount = 0,
          .Interfaces = nullptr,
          .MediumsCount = 0,
          .Mediums = nullptr,
          .DataRangesCount = CountOf(kBridgeRanges),
          .DataRanges = kBridgeRanges,
          .DataFlow = flow,
          .Communication = KSPIN_COMMUNICATION_BRIDGE,
          .Category = &KSCATEGORY_BRIDGE,
          .Name = nullptr,
          .Reserved = 0};
}

// Indexed by the capture flag. Directions are seen from the filter: for playback the bridge pin
// sends data out, for capture it takes data in, opposite to the streaming pin in both cases.
const PCPIN_DESCRIPTOR kBridgePins[2] = {
    {.MaxGlobalInstanceCount = 0,
     .MaxFilterInstanceCount = 0,
     .MinFilterInstanceCount = 0,
     .AutomationTable = nullptr,
     .KsPinDescriptor = BridgePin(KSPIN_DATAFLOW_OUT)},
    {.MaxGlobalInstanceCount = 0,
     .MaxFilterInstanceCount = 0,
     .MinFilterInstanceCount = 0,
     .AutomationTable = nullptr,
     .KsPinDescriptor = BridgePin(KSPIN_DATAFLOW_IN)},
};

// The single node, number 0 in the connections below. Playback runs from filter pin 0 through it
// to pin 1, and capture from pin 1 to pin 0, so pin 0 is the streaming pin either way.
constexpr PCNODE_DESCRIPTOR kNodes[] = {
    {.Flags = 0, .AutomationTable = nullptr, .Type = &KSNODETYPE_DIGITAL_AUDIO_INTERFACE, .Name = nullptr},
};

// Node pin 1 is the node's input, pin 0 its output.
constexpr PCCONNECTION_DESCRIPTOR kConnections[2][2] = {
    {
        {.FromNode = PCFILTER_NODE, .FromNodePin = 0, .ToNode = 0, .ToNodePin = 1},
        {.FromNode = 0, .FromNodePin = 0, .ToNode = PCFILTER_NODE, .ToNodePin = 1},
    },
    {
        {.FromNode = PCFILTER_NODE, .FromNodePin = 1, .ToNode = 0, .ToNodePin = 1},
        {.FromNode = 0, .FromNodePin = 0, .ToNode = PCFILTER_NODE, .ToNodePin = 0},
    },
};

}  // namespace

WaveCyclicMiniport::WaveCyclicMiniport(PUNKNOWN outer) : UnknownBase(outer) { BuildDescriptors(); }

// The pool's operator new does not throw, hence the null check. The count starts at 0, so the
// reference taken here is the caller's and a later release can delete the object.
NTSTATUS WaveCyclicMiniport::Create(WaveCyclicMiniport** miniport, PUNKNOWN outer) {
  *miniport = new WaveCyclicMiniport(outer);
  if (!*miniport) return STATUS_INSUFFICIENT_RESOURCES;
  (*miniport)->NonDelegatingAddRef();
  return STATUS_SUCCESS;
}

// Each pointer may be null, as the object can go before Init or after an Init that failed halfway;
// the keeper from such an Init is released here.
WaveCyclicMiniport::~WaveCyclicMiniport() {
  if (keeper_) keeper_->Release();
  if (port_) port_->Release();
  if (adapter_) adapter_->Release();
}

NTSTATUS WaveCyclicMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (iid == IID_IUnknown || iid == IID_IMiniport || iid == IID_IMiniportWaveCyclic) {
    *object = static_cast<IMiniportWaveCyclic*>(this);
  } else if (iid == IID_IPowerNotify) {
    *object = static_cast<IPowerNotify*>(this);
  } else {
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  // Goes through the outer unknown when there is one, so the reference is counted on the object
  // that controls the lifetime.
  AddRef();
  return STATUS_SUCCESS;
}

// The descriptors point to one another and to members of this object, so they hold good only at
// its present address and for its lifetime. Both directions are built because the constructor runs
// before SetCapture.
void WaveCyclicMiniport::BuildDescriptors() {
  audioRange_ = kAudioRange;
  // The pins refer to this member and not to a copy, so later changes to its channels and rates
  // show through descriptors already handed out.
  streamRanges_[0] = &audioRange_.DataRange;
  for (int capture = 0; capture < 2; ++capture) {
    pins_[capture][0] = {
        .MaxGlobalInstanceCount = 1,
        .MaxFilterInstanceCount = 1,
        .MinFilterInstanceCount = 0,
        .AutomationTable = nullptr,
        .KsPinDescriptor = {.InterfacesCount = 0,
                            .Interfaces = nullptr,
                            .MediumsCount = 0,
                            .Mediums = nullptr,
                            .DataRangesCount = CountOf(streamRanges_),
                            .DataRanges = streamRanges_,
                            .DataFlow = capture ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN,
                            .Communication = KSPIN_COMMUNICATION_SINK,
                            .Category = capture ? &KSCATEGORY_CAPTURE : &KSCATEGORY_RENDER,
                            .Name = nullptr,
                            .Reserved = 0},
    };
    pins_[capture][1] = kBridgePins[capture];
    filters_[capture] = {.Version = 0,
                         .AutomationTable = nullptr,
                         .PinSize = sizeof(PCPIN_DESCRIPTOR),
                         .PinCount = CountOf(pins_[capture]),
                         .Pins = pins_[capture],
                         .NodeSize = sizeof(PCNODE_DESCRIPTOR),
                         .NodeCount = CountOf(kNodes),
                         .Nodes = kNodes,
                         .ConnectionCount = CountOf(kConnections[capture]),
                         .Connections = kConnections[capture],
                         .CategoryCount = 0,
                         .Categories = nullptr};
  }
}

NTSTATUS WaveCyclicMiniport::SetAdapter(PUNKNOWN adapter) {
  // The new reference is taken before the old one is dropped, so setting the same object again
  // cannot let its count reach zero in between. Null just drops the old one.
  if (adapter) adapter->AddRef();
  if (adapter_) adapter_->Release();
  adapter_ = adapter;
  return STATUS_SUCCESS;
}

NTSTATUS WaveCyclicMiniport::SetCapture(ULONG capture) {
  // Zero means playback and any other value capture; readers test it against zero.
  capture_ = capture;
  return STATUS_SUCCESS;
}

// A count of 0 is accepted here and refused by Init. Only the lowest bit of bypassSync counts: 3
// is stored as 1, 2 as 0.
NTSTATUS WaveCyclicMiniport::SetChannel(ULONG first, ULONG count, ULONG bypassSync) {
  firstChannel_ = first;
  channelCount_ = count;
  bypassSync_ = bypassSync & 1;
  return STATUS_SUCCESS;
}

// Hands out the members themselves, so what the caller writes through them changes this object,
// and the pointers last as long as it does.
NTSTATUS WaveCyclicMiniport::GetNameStrings(FixedWString** referenceName, FixedWString** friendlyName) {
  *referenceName = &referenceName_;
  *friendlyName = &friendlyName_;
  return STATUS_SUCCESS;
}

NTSTATUS WaveCyclicMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) {
  *description = &filters_[capture_ ? 1 : 0];
  return STATUS_SUCCESS;
}

// Besides answering the rate, this rewrites the limits in the published range. A read error gives
// rate 1, and with it the 44100 to 48000 family.
ULONG WaveCyclicMiniport::CurrentRate() {
  ApiStatus status{};
  ULONG rate = busclient::GetSampleRate(&status);
  if (status.code != 0) rate = 1;
  // The range follows the interface's rate, so that the port's check of a
  // format and the intersection agree.
  Family f = FamilyOf(rate);
  audioRange_.MinimumSampleFrequency = f.minimum;
  audioRange_.MaximumSampleFrequency = f.maximum;
  return rate;
}

NTSTATUS WaveCyclicMiniport::Init(PUNKNOWN, PRESOURCELIST, PPORTWAVECYCLIC port) {
  SetAdapter(nullptr);
  asleep_ = 0;
  keeper_ = NoisyStartCludge::Acquire();
  if (!keeper_) {
    OSTRELIN_FAILED();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (channelCount_ == 0) {
    OSTRELIN_FAILED();
    return STATUS_UNSUCCESSFUL;
  }
  // The range held zeros for channels and rates until now; both must be set before the port
  // matches formats against it.
  audioRange_.MaximumChannels = channelCount_;
  CurrentRate();
  // The port is referenced last, so a failed Init holds no reference to it.
  port->AddRef();
  port_ = port;
  return STATUS_SUCCESS;
}

NTSTATUS WaveCyclicMiniport::DataRangeIntersection(ULONG, PKSDATARANGE client, PKSDATARANGE, ULONG outputLength,
                                                   PVOID result, PULONG resultLength) {
  bool dsound = client->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND;
  if (dsound) {
    DbgPrint("DSOUND intersection");
    if (client->MajorFormat != KSDATAFORMAT_TYPE_AUDIO || client->SubFormat != KSDATAFORMAT_SUBTYPE_PCM)
      return STATUS_INVALID_PARAMETER;
  } else if (client->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) {
    DbgPrint("ZIZirov: FormatEx intersection\n");
  } else {
    return STATUS_NOT_SUPPORTED;
  }
  ULONG size = dsound ? sizeof(KSDATAFORMAT_DSOUND) : sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE);
  // An empty output buffer is a question about size, answered before the client's channels, rates
  // and depths are looked at.
  if (outputLength == 0) {
    *resultLength = size;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (outputLength < size) return STATUS_BUFFER_TOO_SMALL;
  // The audio fields lie past the head: a shorter range has none.
  if (client->FormatSize < sizeof(KSDATARANGE_AUDIO)) return STATUS_NO_MATCH;
  KSDATARANGE_AUDIO range;
  std::memcpy(&range, client, sizeof range);
  ULONG rate = CurrentRate();
  Family f = FamilyOf(rate > 96000 ? 96001 : rate);
  // The client must accept at least the device's channels, and its rates must overlap the current
  // family. At 44100, a client range of 8000 to 22050 fails because 22050 is below 44100. Depths
  // must reach 16 bits and start no higher than 24.
  if (range.MaximumChannels < channelCount_ || range.MaximumSampleFrequency < f.minimum ||
      range.MinimumSampleFrequency > f.maximum || range.MaximumBitsPerSample < 16 || range.MinimumBitsPerSample > 24)
    return STATUS_NO_MATCH;
  if (dsound) {
    KSDATAFORMAT_DSOUND answer{};
    answer.DataFormat = range.DataRange;
    answer.DataFormat.FormatSize = sizeof answer;
    answer.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_DSOUND;
    WAVEFORMATEX& w = answer.BufferDesc.WaveFormatEx;
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = static_cast<USHORT>(channelCount_);
    w.nSamplesPerSec = rate;
    // Deeper samples travel in 32-bit containers: the stream takes 2 or 4
    // bytes per sample, never 3.
    bool deep = range.MaximumBitsPerSample > 16;
    w.wBitsPerSample = deep ? 32 : 16;
    w.nBlockAlign = static_cast<USHORT>((deep ? 4 : 2) * channelCount_);
    w.nAvgBytesPerSec = w.nBlockAlign * rate;
    w.cbSize = 0;
    answer.DataFormat.SampleSize = (deep ? 4 : 2) * channelCount_;
    std::memcpy(result, &answer, sizeof answer);
  } else {
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE answer{};
    // The head comes from the driver's own range, so the answer names PCM audio whatever types the
    // client's head held.
    answer.DataFormat = audioRange_.DataRange;
    answer.DataFormat.FormatSize = sizeof answer;
    WAVEFORMATEXTENSIBLE& w = answer.WaveFormatExt;
    // Here 24 valid bits sit in a 32-bit container, and a client limit of 20 falls back to 16. Two
    // channels at 44100 with a limit of 24 give a block of 32 / 8 * 2 = 8 bytes and 352800 bytes
    // per second.
    bool deep = range.MaximumBitsPerSample >= 24;
    w.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    w.Format.nChannels = static_cast<USHORT>(channelCount_);
    w.Format.nSamplesPerSec = rate;
    w.wValidBitsPerSample = deep ? 24 : 16;
    w.Format.wBitsPerSample = deep ? 32 : 16;
    w.Format.nBlockAlign = static_cast<USHORT>(w.Format.wBitsPerSample / 8 * channelCount_);
    w.Format.nAvgBytesPerSec = w.Format.nBlockAlign * rate;
    // The bytes that WAVEFORMATEXTENSIBLE adds after the WAVEFORMATEX part.
    w.Format.cbSize = 22;
    w.dwChannelMask = 0;
    DbgPrint("channelmask = %x\n", 0u);
    w.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    answer.DataFormat.SampleSize = w.Format.nBlockAlign;
    std::memcpy(result, &answer, sizeof answer);
  }
  *resultLength = size;
  return STATUS_SUCCESS;
}

NTSTATUS WaveCyclicMiniport::NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outer, POOL_TYPE, ULONG pin,
                                       BOOLEAN capture, PKSDATAFORMAT format, PDMACHANNEL* dmaChannel,
                                       PSERVICEGROUP* serviceGroup) {
  *stream = nullptr;
  if (pin != 0) return STATUS_INVALID_PARAMETER;
  // Both sides are reduced to true or false first, since capture_ may hold any nonzero value.
  if ((capture != 0) != (capture_ != 0)) return STATUS_UNSUCCESSFUL;
  CZelqWaveCyclicStream* s;
  NTSTATUS status = CZelqWaveCyclicStream::Create(&s, outer);
  if (!NT_SUCCESS(status)) {
    OSTRELIN_FAILED();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  status = s->Init(this, firstChannel_, channelCount_, capture_ != 0, bypassSync_, format, serviceGroup, dmaChannel,
                   keeper_);
  if (!NT_SUCCESS(status)) {
    // Drops the reference that Create gave, as the stream is not handed to the port.
    s->Release();
    *stream = nullptr;
    return status;
  }
  *stream = s;
  return STATUS_SUCCESS;
}

// Answers 1 when the check refuses the rate or a call reports an error; the caller finds the bus
// driver's code in status.
ULONG WaveCyclicMiniport::SetRate(ApiStatus* status, ULONG rate) {
  if (busclient::CheckSampleRate(status, rate) != 0 || status->code != 0) return 1;
  // A rate already in force is not sent again, and the range stays as it is.
  if (rate == busclient::GetSampleRate(status) && status->code == 0) return rate;
  busclient::SetSampleRate(status, rate);
  if (status->code != 0) {
    DbgPrint("CANT SET SAMPLE RATE");
    return 1;
  }
  // Brings the published range to the new rate's family, so that the port goes on to accept
  // formats at this rate.
  CurrentRate();
  return rate;
}

void WaveCyclicMiniport::PowerChangeNotify(POWER_STATE state) {
  // There is no keeper until Init has acquired one.
  if (!keeper_) return;
  if (state.DeviceState == PowerDeviceD0) {
    if (asleep_) {
      asleep_ = 0;
      DbgPrint("WAVE Power from sleeping to wake\n");
    }
  } else if (!asleep_) {
    keeper_->PowerDown();
    asleep_ = 1;
    DbgPrint("WAVE Power from wake to sleeping\n");
  }
}

}  // namespace ostrelin
