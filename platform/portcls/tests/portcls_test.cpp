// The port-class stand-in against a small adapter driver of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zelq/counted.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelq/pc_host.h"

namespace {

// Runs the port class end to end with a bus driver, an adapter driver and fake miniports, streams
// and DMA channels. The fixture loads both drivers and starts the device, which makes StartAdapter
// build and register a render and a capture port. Tests then act as the host through pins, power
// and Plug and Play requests, while Period() plays the hardware. The fakes append to this shared
// log, so a test clears it before the part whose order it checks. Pins must be closed before the
// device is removed.
std::vector<std::string> calls;  // what the port asked of the miniports and streams

// A stream with a two-period buffer of 8 bytes each; Period() plays the
// bus driver's period: it moves the position and notifies the port.
class FakeStream final : public zelq::Counted<IMiniportWaveCyclicStream> {
 public:
  // The stream keeps the group's first reference until it goes; NewStream adds another for the
  // pin.
  FakeStream(PPORTWAVECYCLIC port, bool capture) : port_(port), capture_(capture) {
    PcNewServiceGroup(&group_, nullptr);
  }
  NTSTATUS QueryInterface(REFIID, PVOID* o) override {
    *o = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  // This override has to delete the object itself. The group may live on, since the pin releases
  // its own reference to it after the stream's.
  void LastReferenceGone() override {
    calls.push_back("stream released");
    group_->Release();
    delete this;
  }
  NTSTATUS SetFormat(PKSDATAFORMAT) override { return STATUS_SUCCESS; }
  // The framing is what the pin later reports as FramingBytes.
  ULONG SetNotificationFreq(ULONG interval, PULONG framing) override {
    *framing = kPeriod;
    return interval;
  }
  // States are logged as numbers: 0 is STOP, 1 ACQUIRE, 2 PAUSE and 3 RUN.
  NTSTATUS SetState(KSSTATE s) override {
    calls.push_back("state " + std::to_string(s));
    state_ = s;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetPosition(PULONG position) override {
    *position = position_;
    return STATUS_SUCCESS;
  }
  NTSTATUS NormalizePhysicalPosition(PLONGLONG) override { return STATUS_NOT_SUPPORTED; }
  void Silence(PVOID, ULONG) override {}

  // Render takes the 8 bytes at the position as played, and capture writes the next 8 counting
  // bytes there. The position moves only afterwards, so the pin's service finds a finished period
  // behind it: from 0 to 8 it handles bytes 0 to 7, and from 8 back to 0 it handles bytes 8 to 15.
  void Period() {
    auto* b = static_cast<uint8_t*>(buffer_);
    if (capture_) {
      for (ULONG i = 0; i < kPeriod; ++i) b[position_ + i] = next_++;
    } else {
      played_.insert(played_.end(), b + position_, b + position_ + kPeriod);
      // Wiping what was played makes a period the pin failed to refill show up as zeros instead of
      // old data.
      std::memset(b + position_, 0, kPeriod);
    }
    position_ = (position_ + kPeriod) % (2 * kPeriod);
    KIRQL old;
    // Notify is called at DISPATCH_LEVEL, as from a deferred procedure. The tests look at the pins
    // as soon as Period() returns, so they count on the queued group call having run by then.
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    port_->Notify(group_);
    KeLowerIrql(old);
  }

  static constexpr ULONG kPeriod = 8;
  // Not referenced: the miniport that made the stream holds the port.
  PPORTWAVECYCLIC port_;
  bool capture_;
  PSERVICEGROUP group_ = nullptr;
  // Borrowed from the FakeDma made alongside; the pin releases the stream before the channel.
  PVOID buffer_ = nullptr;
  KSSTATE state_ = KSSTATE_STOP;
  ULONG position_ = 0;
  // Starts at 1, so captured data differs from an untouched zero buffer at first; it wraps after
  // 255.
  uint8_t next_ = 1;
  std::vector<uint8_t> played_;
};

// A DMA channel over 16 bytes of its own memory. Pin::Open insists on a buffer size other than 0
// and a system address, and both come from this array.
class FakeDma final : public zelq::Counted<IDmaChannel> {
 public:
  NTSTATUS QueryInterface(REFIID, PVOID* o) override {
    *o = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  NTSTATUS AllocateBuffer(ULONG, PHYSICAL_ADDRESS*) override { return STATUS_SUCCESS; }
  void FreeBuffer() override {}
  ULONG TransferCount() override { return sizeof buffer_; }
  ULONG MaximumBufferSize() override { return sizeof buffer_; }
  ULONG AllocatedBufferSize() override { return sizeof buffer_; }
  ULONG BufferSize() override { return sizeof buffer_; }
  void SetBufferSize(ULONG) override {}
  PVOID SystemAddress() override { return buffer_; }
  PHYSICAL_ADDRESS PhysicalAddress() override { return MmGetPhysicalAddress(buffer_); }
  PADAPTER_OBJECT GetAdapterObject() override { return nullptr; }
  void CopyTo(PVOID d, PVOID s, ULONG n) override { std::memcpy(d, s, n); }
  void CopyFrom(PVOID d, PVOID s, ULONG n) override { std::memcpy(d, s, n); }
  uint8_t buffer_[2 * FakeStream::kPeriod] = {};
};

// Accepts up to 2 channels, 16 to 32 bits and 44100 to 48000 Hz. The refused formats in the pin
// test each step outside one of these limits.
KSDATARANGE_AUDIO audioRange = {{sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
                                 KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},
                                2,
                                16,
                                32,
                                44100,
                                48000};
PKSDATARANGE ranges[] = {&audioRange.DataRange};
// Its size is that of a plain range, so it carries no audio limits.
KSDATARANGE bridgeRange = {sizeof(KSDATARANGE),        0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                           KSDATAFORMAT_SPECIFIER_NONE};
PKSDATARANGE bridgeRanges[] = {&bridgeRange};

class FakeMiniport final : public zelq::Counted<IMiniportWaveCyclic, IPowerNotify> {
 public:
  // Pin 0 streams and allows one instance, so a second open is busy; its data flow is what tells
  // the pin whether it captures. Pin 1 is a bridge. The filter points at pins_ inside this object,
  // which therefore must stay where it is.
  explicit FakeMiniport(bool capture, NTSTATUS intersection) : capture_(capture), intersection_(intersection) {
    pins_[0] = {1, 1, 0, nullptr, {}};
    pins_[0].KsPinDescriptor.DataRangesCount = 1;
    pins_[0].KsPinDescriptor.DataRanges = ranges;
    pins_[0].KsPinDescriptor.DataFlow = capture ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN;
    pins_[0].KsPinDescriptor.Communication = KSPIN_COMMUNICATION_SINK;
    pins_[1] = {0, 0, 0, nullptr, {}};
    pins_[1].KsPinDescriptor.DataRangesCount = 1;
    pins_[1].KsPinDescriptor.DataRanges = bridgeRanges;
    pins_[1].KsPinDescriptor.Communication = KSPIN_COMMUNICATION_BRIDGE;
    filter_ = {0, nullptr, sizeof(PCPIN_DESCRIPTOR), 2, pins_, sizeof(PCNODE_DESCRIPTOR), 0, nullptr, 0, nullptr,
               0, nullptr};
  }
  // Each interface has its own base within the object, so the pointer is cast to the right one
  // before it becomes a PVOID; a plain "this" could give the caller the wrong table.
  NTSTATUS QueryInterface(REFIID iid, PVOID* o) override {
    if (iid == IID_IUnknown || iid == IID_IMiniport || iid == IID_IMiniportWaveCyclic) {
      *o = static_cast<IMiniportWaveCyclic*>(this);
    } else if (iid == IID_IPowerNotify) {
      *o = static_cast<IPowerNotify*>(this);
    } else {
      *o = nullptr;
      return STATUS_INVALID_PARAMETER;
    }
    AddRef();
    return STATUS_SUCCESS;
  }
  // Giving the port back here ends the cycle begun in Init. The port is null if Init never ran.
  void LastReferenceGone() override {
    calls.push_back("miniport released");
    if (port_) port_->Release();
    delete this;
  }
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* d) override {
    calls.push_back("GetDescription");
    *d = &filter_;
    return STATUS_SUCCESS;
  }
  // With STATUS_SUCCESS configured it plays the two-call protocol: length 0 is answered with the
  // size 5 and a buffer overflow, and the second call copies five bytes without a terminator. Any
  // other configured status is returned at once, for both lengths.
  NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG length, PVOID result,
                                 PULONG resultLength) override {
    calls.push_back("intersection " + std::to_string(length));
    if (intersection_ != STATUS_SUCCESS) return intersection_;
    if (length == 0) {
      *resultLength = 5;
      return STATUS_BUFFER_OVERFLOW;
    }
    std::memcpy(result, "hello", 5);
    *resultLength = 5;
    return STATUS_SUCCESS;
  }
  NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTWAVECYCLIC port) override {
    calls.push_back("Init");
    // The miniport keeps the port while the port keeps the miniport, which is the cycle the port
    // has to break when it is unregistered.
    port_ = port;
    port->AddRef();
    return STATUS_SUCCESS;
  }
  // The stream's and the channel's first references go to the pin, and the group gets one extra
  // because the stream keeps its own.
  NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN, POOL_TYPE, ULONG pin, BOOLEAN capture, PKSDATAFORMAT,
                     PDMACHANNEL* dma, PSERVICEGROUP* group) override {
    calls.push_back("NewStream " + std::to_string(pin) + " " + std::to_string(capture));
    auto* s = new FakeStream(port_, capture);
    auto* d = new FakeDma;
    s->buffer_ = d->buffer_;
    last_ = s;
    *stream = s;
    *dma = d;
    s->group_->AddRef();
    *group = s->group_;
    return STATUS_SUCCESS;
  }
  // Logs the device state as a number: D0 is 1 and D3 is 4.
  void PowerChangeNotify(POWER_STATE s) override { calls.push_back("power " + std::to_string(s.DeviceState)); }

  bool capture_;
  NTSTATUS intersection_;
  PPORTWAVECYCLIC port_ = nullptr;
  PCPIN_DESCRIPTOR pins_[2];
  PCFILTER_DESCRIPTOR filter_;
  // The newest stream, not referenced: usable only while its pin is open.
  FakeStream* last_ = nullptr;
};

// Index 0 is WaveOut and 1 is WaveIn. StartAdapter gives up its references, so these hold good
// only until the ports are unregistered.
FakeMiniport* miniports[2];
// Read when the adapter starts; a running miniport is changed through its own intersection_.
NTSTATUS intersectionAnswer = STATUS_SUCCESS;

NTSTATUS StartAdapter(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  const char16_t* names[] = {u"WaveOut", u"WaveIn"};
  for (int i = 0; i < 2; ++i) {
    PPORT port;
    EXPECT_EQ(PcNewPort(&port, CLSID_PortWaveCyclic), STATUS_SUCCESS);
    miniports[i] = new FakeMiniport(i == 1, intersectionAnswer);
    // The cast picks one of the miniport's two interface bases, since each brings its own
    // IUnknown.
    NTSTATUS status = port->Init(device, irp, static_cast<IMiniportWaveCyclic*>(miniports[i]), nullptr, resources);
    if (NT_SUCCESS(status)) status = PcRegisterSubdevice(device, names[i], port);
    // The name differs from the first one only in case. On the second round the table is already
    // full at 2, yet the answer is still a collision because names are compared before the limit.
    EXPECT_EQ(PcRegisterSubdevice(device, u"waveout", port), STATUS_OBJECT_NAME_COLLISION);
    // The port now holds the miniport and the table holds the port. If registration failed, the
    // release of the port below leaves only the miniport's reference, and the port closes itself.
    miniports[i]->Release();
    port->Release();
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS AddAdapter(PDRIVER_OBJECT driver, PDEVICE_OBJECT physical) {
  // The limit of 2 is filled by the two ports, so any further name is refused.
  return PcAddAdapterDevice(driver, physical, StartAdapter, 2, 0);
}

NTSTATUS AdapterEntry(PDRIVER_OBJECT driver, PUNICODE_STRING path) {
  return PcInitializeAdapterDriver(driver, path, AddAdapter);
}

NTSTATUS BusEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->MajorFunction[IRP_MJ_PNP] = [](PDEVICE_OBJECT, PIRP irp) {
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
  };
  // Power requests end here at the bottom of the stack. The adapter waits for the device request
  // it asked for, so this completion is what lets a system request go on.
  driver->MajorFunction[IRP_MJ_POWER] = [](PDEVICE_OBJECT, PIRP irp) {
    PoStartNextPowerIrp(irp);
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
  };
  return STATUS_SUCCESS;
}

class PortClass : public ::testing::Test {
 protected:
  // Each step needs the one before it: the bus owns the physical device, the adapter attaches to
  // that device, and the start registers the ports. The log is cleared first, so it holds the
  // calls made during the start.
  void SetUp() override {
    calls.clear();
    ASSERT_EQ(zelq::nt::LoadDriver(u"TestBus", BusEntry, &bus_), STATUS_SUCCESS);
    ASSERT_EQ(IoCreateDevice(bus_, 40, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo_), STATUS_SUCCESS);
    ASSERT_EQ(zelq::nt::LoadDriver(u"TestWave", AdapterEntry, &driver_), STATUS_SUCCESS);
    ASSERT_EQ(zelq::nt::AddDevice(driver_, pdo_), STATUS_SUCCESS);
    // The adapter's device is found through the attachment PcAddAdapterDevice made.
    fdo_ = pdo_->AttachedDevice;
    ASSERT_TRUE(fdo_);
    ASSERT_EQ(zelq::nt::SendPnp(pdo_, IRP_MN_START_DEVICE), STATUS_SUCCESS);
  }
  // Undoes SetUp in reverse. Removal also follows a test that already stopped the device; the
  // table is then empty and nothing is released twice.
  void TearDown() override {
    EXPECT_EQ(zelq::nt::SendPnp(pdo_, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
    zelq::nt::UnloadDriver(driver_);
    IoDeleteDevice(pdo_);
    zelq::nt::UnloadDriver(bus_);
    // Catches pool memory a test or a driver left behind.
    EXPECT_EQ(zelq::nt::PoolBlocks(), 0u);
  }
  // Builds 32-bit PCM, 4 bytes a sample: 2 channels at 48000 Hz give 8-byte blocks and 384000
  // bytes per second.
  static KSDATAFORMAT_WAVEFORMATEX Format(USHORT channels, ULONG rate) {
    KSDATAFORMAT_WAVEFORMATEX f{};
    f.DataFormat = {
        sizeof f, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    f.WaveFormatEx = {WAVE_FORMAT_PCM, channels, rate, rate * 4u * channels, USHORT(4 * channels), 32, 0};
    return f;
  }
  PDRIVER_OBJECT bus_ = nullptr, driver_ = nullptr;
  PDEVICE_OBJECT pdo_ = nullptr, fdo_ = nullptr;
};

TEST_F(PortClass, StartBuildsPortsAndRegistersEachNameOnce) {
  EXPECT_EQ(zelq::pc::Subdevices(fdo_), (std::vector<std::u16string>{u"WaveOut", u"WaveIn"}));
  // Each port calls its miniport's Init before asking for the description.
  EXPECT_EQ(calls, (std::vector<std::string>{"Init", "GetDescription", "Init", "GetDescription"}));
  PPORT extra;
  ASSERT_EQ(PcNewPort(&extra, CLSID_PortWaveCyclic), STATUS_SUCCESS);
  EXPECT_EQ(PcRegisterSubdevice(fdo_, u"Third", extra), STATUS_INSUFFICIENT_RESOURCES) << "above the device's limit";
  extra->Release();
  PPORT other;
  // A refused class leaves the pointer null, so there is nothing to release.
  EXPECT_EQ(PcNewPort(&other, IID_IDmaChannel), STATUS_NOT_SUPPORTED);
  zelq::pc::SetPowerState(fdo_, PowerDeviceD3);
  EXPECT_EQ(calls.back(), "power 4");
  calls.clear();
  EXPECT_EQ(zelq::nt::SendPnp(pdo_, IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(calls, (std::vector<std::string>{"miniport released", "miniport released"})) << "ports go with the stop";
  EXPECT_TRUE(zelq::pc::Subdevices(fdo_).empty());
}

// The system's sleep reaches the miniports as the device state the
// framework asks for, once per change; a stop queried and called off keeps
// the subdevices, one carried out releases them.
TEST_F(PortClass, SleepWakeAndStopsReachTheMiniports) {
  calls.clear();
  const std::vector<PDEVICE_OBJECT> stack{pdo_};
  EXPECT_EQ(zelq::nt::SetSystemPower(stack, PowerSystemSleeping3), STATUS_SUCCESS);
  // One entry for each miniport: the system's sleep turned into a device request for D3.
  EXPECT_EQ(calls, (std::vector<std::string>{"power 4", "power 4"}));
  EXPECT_EQ(zelq::nt::ReportedPowerState(fdo_, DevicePowerState).DeviceState, PowerDeviceD3);
  // Hibernation also maps to D3, which the adapter already has, so no second device request is
  // made.
  EXPECT_EQ(zelq::nt::SetSystemPower(stack, PowerSystemHibernate), STATUS_SUCCESS);
  EXPECT_EQ(calls.size(), 2u) << "already in D3";
  EXPECT_EQ(zelq::nt::SetSystemPower(stack, PowerSystemWorking), STATUS_SUCCESS);
  EXPECT_EQ(calls, (std::vector<std::string>{"power 4", "power 4", "power 1", "power 1"}));
  EXPECT_EQ(zelq::nt::ReportedPowerState(fdo_, DevicePowerState).DeviceState, PowerDeviceD0);
  for (const zelq::nt::PowerAudit& a : zelq::nt::PowerLog()) EXPECT_TRUE(a.done && NT_SUCCESS(a.status));
  calls.clear();
  // Neither request touches the table; only the stop that follows empties it.
  EXPECT_EQ(zelq::nt::QueryStopThenCancel(pdo_), STATUS_SUCCESS);
  EXPECT_EQ(zelq::pc::Subdevices(fdo_).size(), 2u);
  EXPECT_EQ(zelq::nt::StopDevice(pdo_), STATUS_SUCCESS);
  EXPECT_TRUE(zelq::pc::Subdevices(fdo_).empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"miniport released", "miniport released"}));
}

TEST_F(PortClass, IntersectionProbesTheSizeThenAsks) {
  KSDATARANGE client = audioRange.DataRange;
  std::vector<uint8_t> answer;
  ASSERT_EQ(zelq::pc::Intersect(fdo_, u"WaveOut", 0, &client, &answer), STATUS_SUCCESS);
  EXPECT_EQ(std::string(answer.begin(), answer.end()), "hello");
  // Length 0 is the probe for the size and 5 is the real request.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"intersection 0", "intersection 5"}));
  // This status makes the port build the answer from the pin's own range, taking its maxima: 2
  // channels, 48000 Hz and 32 bits.
  miniports[0]->intersection_ = STATUS_NOT_SUPPORTED;
  ASSERT_EQ(zelq::pc::Intersect(fdo_, u"WaveOut", 0, &client, &answer), STATUS_SUCCESS) << "the port's own answer";
  ASSERT_EQ(answer.size(), sizeof(KSDATAFORMAT_WAVEFORMATEX));
  KSDATAFORMAT_WAVEFORMATEX f;
  std::memcpy(&f, answer.data(), sizeof f);
  EXPECT_EQ(f.WaveFormatEx.nChannels, 2);
  EXPECT_EQ(f.WaveFormatEx.nSamplesPerSec, 48000u);
  miniports[0]->intersection_ = STATUS_NO_MATCH;
  EXPECT_EQ(zelq::pc::Intersect(fdo_, u"WaveOut", 0, &client, &answer), STATUS_NO_MATCH);
  // An unknown name fails before a miniport is asked.
  EXPECT_EQ(zelq::pc::Intersect(fdo_, u"Nowhere", 0, &client, &answer), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(PortClass, PinsOpenOnceStepThroughStatesAndStopOnRelease) {
  auto format = Format(2, 48000);
  std::unique_ptr<zelq::pc::Pin> pin, second;
  EXPECT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveOut", 1, &format.DataFormat, &pin), STATUS_INVALID_PARAMETER)
      << "the bridge pin does not stream";
  // Four channels exceed the range's 2, and 8000 Hz below lies under its 44100. Both opens fail
  // before an instance is counted, so the limit of one is still free for the good format.
  auto wide = Format(4, 48000);
  EXPECT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveOut", 0, &wide.DataFormat, &pin), STATUS_NO_MATCH);
  auto slow = Format(2, 8000);
  EXPECT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveOut", 0, &slow.DataFormat, &pin), STATUS_NO_MATCH);
  ASSERT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveOut", 0, &format.DataFormat, &pin), STATUS_SUCCESS);
  EXPECT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveOut", 0, &format.DataFormat, &second), STATUS_DEVICE_BUSY);
  EXPECT_EQ(pin->FramingBytes(), FakeStream::kPeriod);
  calls.clear();
  ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
  pin.reset();
  // Run climbs through 1, 2 and 3 and pause steps back to 2. Closing the pin walks the remaining 1
  // and 0 before it releases the stream.
  EXPECT_EQ(calls, (std::vector<std::string>{"state 1", "state 2", "state 3", "state 2", "state 1", "state 0",
                                             "stream released"}));
  EXPECT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveOut", 0, &format.DataFormat, &second), STATUS_SUCCESS)
      << "free again once released";
}

TEST_F(PortClass, RenderIsFilledAndCaptureDrainedBehindThePosition) {
  auto format = Format(2, 48000);
  std::unique_ptr<zelq::pc::Pin> out, in;
  ASSERT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveOut", 0, &format.DataFormat, &out), STATUS_SUCCESS);
  ASSERT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveIn", 0, &format.DataFormat, &in), STATUS_SUCCESS);
  EXPECT_FALSE(out->Capture());
  EXPECT_TRUE(in->Capture());
  std::vector<uint8_t> sent(40);
  // Values from 100 to 139 cannot be mistaken for the zeros of silence.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(100 + i);
  out->Write(sent.data(), sent.size());
  ASSERT_EQ(out->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  // RUN takes 16 of the 40 bytes for the two-period buffer.
  EXPECT_EQ(out->Pending(), 24u) << "the whole buffer was filled at RUN";
  ASSERT_EQ(in->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  for (int period = 0; period < 6; ++period) {
    miniports[0]->last_->Period();
    miniports[1]->last_->Period();
  }
  std::vector<uint8_t> played = miniports[0]->last_->played_;
  ASSERT_EQ(played.size(), 48u);
  EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + 40), sent);
  // Six periods play 48 bytes, 8 more than were sent.
  EXPECT_EQ(std::vector<uint8_t>(played.begin() + 40, played.end()), std::vector<uint8_t>(8, 0));
  // The 24 waiting bytes refill the first three periods, and the other three are filled with 8
  // zeros each. Only the first of those has been played by the end.
  EXPECT_EQ(out->Underrun(), 24u) << "silence where the client had nothing";
  EXPECT_EQ(out->Serviced(), 6u);
  std::vector<uint8_t> got(64);
  // Asking for 64 returns the 48 that six periods captured, numbered from 1.
  ASSERT_EQ(in->Read(got.data(), got.size()), 48u);
  for (size_t i = 0; i < 48; ++i) EXPECT_EQ(got[i], static_cast<uint8_t>(1 + i)) << i;
}

// A client that stays a little ahead of a render stream, and one that reads
// a little behind a capture stream: the queue between never runs empty,
// and what was taken must still leave it.
TEST_F(PortClass, AStreamThatNeverRunsDryHoldsOnlyWhatWaits) {
  auto format = Format(2, 48000);
  std::unique_ptr<zelq::pc::Pin> out, in;
  ASSERT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveOut", 0, &format.DataFormat, &out), STATUS_SUCCESS);
  ASSERT_EQ(zelq::pc::Pin::Open(fdo_, u"WaveIn", 0, &format.DataFormat, &in), STATUS_SUCCESS);
  std::vector<uint8_t> ahead(4096, 7);
  out->Write(ahead.data(), ahead.size());
  ASSERT_EQ(out->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(in->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  uint8_t period[FakeStream::kPeriod] = {};
  size_t mostOut = 0, mostIn = 0;
  for (int i = 0; i < 20000; ++i) {
    out->Write(period, sizeof period);
    miniports[0]->last_->Period();
    miniports[1]->last_->Period();
    // Skipping the first five rounds leaves 40 bytes waiting in the capture queue for the rest of
    // the loop, so it never runs empty.
    if (i > 4) {
      ASSERT_EQ(in->Read(period, sizeof period), sizeof period);
    }
    mostOut = std::max(mostOut, out->Held());
    mostIn = std::max(mostIn, in->Held());
  }
  // The loop writes 8 bytes and plays 8 each round, so the lead stays at 4096 less the 16 taken at
  // RUN, which is 4080.
  EXPECT_EQ(out->Pending(), ahead.size() - 2 * FakeStream::kPeriod) << "still ahead by what it wrote first";
  // Taken bytes are dropped once they reach 16384 and are no fewer than those waiting, so the
  // render queue peaks near 16384 + 4080, about half this bound.
  EXPECT_LT(mostOut, 40000u) << "160 kB went through";
  EXPECT_LT(mostIn, 40000u);
  EXPECT_EQ(out->Underrun(), 0u);
}

}  // namespace
