/*
 * Turns the interface's channels into wave devices at start and follows the bus driver's online
 * and offline calls. InitZIZirov reads the output count and builds those devices, then does the
 * same for the inputs. BuildAudioChannels walks the channel groups, CreateChannel makes and
 * registers a port and miniport for each device, and GetNames names it. The counts kept from the
 * start decide later whether HardwareOnline may reconnect. Bus calls made during the start share
 * status_, and an error left there ends the start.
 */
#include "AudioBoss.h"

#include "Interrupter.h"
#include "Wavecyc.h"

namespace ostrelin {

DriverGlobals& Globals() {
  static DriverGlobals globals;
  return globals;
}

// Acquire creates and connects the shared Interrupter if there is none yet. It can return null,
// hence the tests before its use below.
AudioBoss::AudioBoss(PUNKNOWN outer) : UnknownBase(outer) { interrupter_ = Interrupter::Acquire(); }

NTSTATUS AudioBoss::Create(AudioBoss** adapter, PUNKNOWN outer) {
  *adapter = new AudioBoss(outer);
  if (!*adapter) return STATUS_INSUFFICIENT_RESOURCES;
  (*adapter)->NonDelegatingAddRef();
  return STATUS_SUCCESS;
}

// The sink is cleared first so that the bus driver has no adapter to call during the teardown.
// Disconnect is called apart from Release because another holder can keep the Interrupter alive,
// and it comes before DestroySession so that the client is unregistered while its session still
// exists.
AudioBoss::~AudioBoss() {
  DbgPrint("~AudioBoss\n");
  if (Globals().busLink) Globals().busLink->SetHardwareSink(Globals().busLinkContext, nullptr);
  // The interface has not gone: the driver stays online, so that the
  // adapter of the next start reads the interface as it is.
  if (interrupter_) interrupter_->Disconnect();
  busclient::DestroySession();
  Globals().resources = nullptr;
  if (interrupter_) interrupter_->Release();
}

NTSTATUS AudioBoss::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (iid == IID_IUnknown || iid == IID_IAdapterCommon) {
    *object = static_cast<IAdapterCommon*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS AudioBoss::InitZIZirov(PDEVICE_OBJECT deviceObject, PIRP irp) {
  DbgPrint("AudioBoss::InitZIZirov");
  status_.code = 0;
  inputCount_ = outputCount_ = 0;
  if (Globals().busLink) Globals().busLink->SetHardwareSink(Globals().busLinkContext, this);
  deviceObject_ = deviceObject;
  if (irp) startRequest_ = *irp;
  stereo_ = ReadOption(u"WDMStereo");
  ULONG bypassSync = ReadOption(u"WDM_MCS");
  DbgPrint("AudioBoss getting num outputs");
  outputCount_ = busclient::GetOutputCount(&status_);
  DbgPrint("AudioBoss got %doutputs", static_cast<int>(outputCount_));
  if (status_.code != 0) {
    OSTRELIN_FAILED();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  NTSTATUS status = BuildAudioChannels(outputCount_, bypassSync, false);
  if (!NT_SUCCESS(status)) return status;
  inputCount_ = busclient::GetInputCount(&status_);
  if (status_.code != 0) {
    OSTRELIN_FAILED();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  status = BuildAudioChannels(inputCount_, bypassSync, true);
  // The bus told the sink it was online before the counts were known, so
  // that answer restarted nothing: the fan-out of an adapter built on a
  // driver left offline (a move to another interface) registers now.
  if (NT_SUCCESS(status) && interrupter_) interrupter_->Connect();
  return status;
}

// Answers 0 for an index past the count or a failed id query; BuildAudioChannels takes 0 as a
// failure, since a group of no channels would never advance its loop.
ULONG AudioBoss::GroupChannelCount(ULONG index, bool capture) {
  if (index >= (capture ? inputCount_ : outputCount_)) return 0;
  ULONG id = capture ? busclient::GetInputId(&status_, index) : busclient::GetOutputId(&status_, index);
  if (status_.code != 0) return 0;
  return capture ? busclient::GetInputGroupSize(&status_, id) : busclient::GetOutputGroupSize(&status_, id);
}

NTSTATUS AudioBoss::BuildAudioChannels(ULONG count, ULONG bypassSync, bool capture) {
  DbgPrint("AudioBoss::BuildAudioChannels numChannels %d isCapture %d", static_cast<int>(count), capture ? 1 : 0);
  // Both loops ask for a group before they test the count, so a direction without channels must
  // leave here; index 0 would otherwise fail the start.
  if (count == 0) return STATUS_SUCCESS;
  ULONG channel = 0;
  if (stereo_) {
    do {
      ULONG n = GroupChannelCount(channel, capture);
      if (n == 0) {
        OSTRELIN_FAILED();
        return STATUS_UNSUCCESSFUL;
      }
      // A group's channel index restarts with each group; an odd group's
      // last channel is a device of its own, so no pair reaches into the
      // next group or past the last channel.
      ULONG groupFirst = channel;
      // With 7 channels in groups of 3 and 4, the first group gives devices at 0-1 and 2 and the
      // second at 3-4 and 5-6. channel ends at 3 after the first group, which is where the next
      // group's size is asked for.
      for (ULONG k = 0; k < n && groupFirst + k < count; k += 2) {
        ULONG pair = n - k >= 2 && groupFirst + k + 1 < count ? 2 : 1;
        DbgPrint("Wave: Building stereo channel %d\n", static_cast<int>(groupFirst + k));
        NTSTATUS status = CreateChannel(deviceObject_, &startRequest_, groupFirst + k, k, pair, bypassSync, capture);
        if (!NT_SUCCESS(status)) return status;
        channel = groupFirst + k + pair;
      }
    } while (channel < count);
  } else {
    do {
      ULONG n = GroupChannelCount(channel, capture);
      if (n == 0) {
        DbgPrint("Wave: Multiport failed, channelCount = 0\n");
        return STATUS_UNSUCCESSFUL;
      }
      // A group that runs past the total is cut: with 6 channels, a group of 4 starting at channel
      // 4 becomes a device of 2.
      if (channel + n > count) n = count - channel;
      DbgPrint("Wave: Multiport Channel:%d channelCount: %d\n", static_cast<int>(channel), static_cast<int>(n));
      NTSTATUS status = CreateChannel(deviceObject_, &startRequest_, channel, 0, n, bypassSync, capture);
      if (!NT_SUCCESS(status)) return status;
      channel += n;
    } while (channel < count);
  }
  return STATUS_SUCCESS;
}

// Each step runs only if those before it succeeded, while the releases at the end run either way.
// The channel range is set before the port's Init, which initializes the miniport in turn, and
// GetNames fills the names before registration, which needs the reference name.
NTSTATUS AudioBoss::CreateChannel(PDEVICE_OBJECT deviceObject, PIRP irp, ULONG first, ULONG offset, ULONG count,
                                  ULONG bypassSync, bool capture) {
  DbgPrint("CreateChannel in\n");
  PPORT port = nullptr;
  WaveCyclicMiniport* miniport = nullptr;
  FixedWString* reference = nullptr;
  FixedWString* friendly = nullptr;
  NTSTATUS status = PcNewPort(&port, CLSID_PortWaveCyclic);
  if (NT_SUCCESS(status)) status = WaveCyclicMiniport::Create(&miniport, nullptr);
  if (NT_SUCCESS(status)) {
    miniport->SetCapture(capture);
    miniport->SetChannel(first, count, bypassSync);
    miniport->GetNameStrings(&reference, &friendly);
    status = port->Init(deviceObject, irp, static_cast<IMiniportWaveCyclic*>(miniport),
                        static_cast<IAdapterCommon*>(this), Globals().resources);
  }
  if (NT_SUCCESS(status)) status = miniport->SetAdapter(static_cast<IAdapterCommon*>(this));
  if (NT_SUCCESS(status)) status = GetNames(first, offset, capture, reference, friendly, count);
  if (NT_SUCCESS(status)) status = PcRegisterSubdevice(deviceObject, reference->Text(), port);
  if (NT_SUCCESS(status)) {
    status = WriteInterfaceKeys(capture, *reference, *friendly);
    if (NT_SUCCESS(status)) RemoveOppositeRegistration(capture, *reference);
  }
  if (!NT_SUCCESS(status)) OSTRELIN_FAILED();
  if (miniport) miniport->Release();
  if (port) port->Release();
  DbgPrint("CreateChannel Out\n");
  return status;
}

NTSTATUS AudioBoss::GetNames(ULONG first, ULONG offset, bool capture, FixedWString* reference, FixedWString* friendly,
                             ULONG count) {
  if (first >= (capture ? inputCount_ : outputCount_)) return STATUS_DEVICE_CONFIGURATION_ERROR;
  busclient::ChannelName group;
  ULONG id = capture ? busclient::GetInputId(&status_, first) : busclient::GetOutputId(&status_, first);
  if (status_.code == 0) {
    if (capture)
      busclient::GetInputName(&status_, id, group);
    else
      busclient::GetOutputName(&status_, id, group);
  }
  if (status_.code != 0) {
    OSTRELIN_FAILED();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  friendly->Assign(u"ZELQ ").Append(group);
  // offset counts within the group, so the second pair of a group reads "3-4" wherever the group
  // starts on the interface.
  if (stereo_) {
    friendly->Append(u" ").AppendNumber(static_cast<LONG>(offset + 1));
    // A lone last channel of an odd group is named by itself.
    if (count > 1) friendly->Append(u"-").AppendNumber(static_cast<LONG>(offset + 2));
  }
  // The reference name is built from the interface-wide first channel: 0 gives "AOutput1" at the
  // end of the name, 2 gives "AOutput2", 3 gives "AOutput2b" and 18 gives "BOutput10". The letter
  // moves on at each tenth number.
  ULONG number = first / 2 + 1;
  WCHAR letter[2] = {static_cast<WCHAR>(u'A' + number / 10), 0};
  reference->Assign(u"ZIZirov")
      .Append(letter)
      .Append(capture ? u"Input" : u"Output")
      .AppendNumber(static_cast<LONG>(number));
  // Devices starting at 2k and 2k+1 (odd groups) would share a name.
  if (first % 2) reference->Append(u"b");
  return STATUS_SUCCESS;
}

// The offline mark is lifted first, because a registration made while offline answers 0. The wave
// devices were built for the counts read at start, so if either count differs now nothing is
// reconnected and the answer is FALSE. The local status keeps these queries from touching status_.
BOOLEAN AudioBoss::HardwareOnline() {
  DbgPrint("AudioBoss::HardwareOnline\n");
  busclient::SetBusOffline(FALSE);
  if (!interrupter_) return FALSE;
  ApiStatus s{};
  if (busclient::GetOutputCount(&s) != outputCount_ || busclient::GetInputCount(&s) != inputCount_) return FALSE;
  return interrupter_->Connect();
}

// The reverse order of going online: the client is unregistered while the session exists and the
// bus is not yet marked offline, then the session goes, then the mark is set.
void AudioBoss::HardwareOffline() {
  DbgPrint("AudioBoss::HardwareOffline\n");
  if (interrupter_) interrupter_->Disconnect();
  busclient::DestroySession();
  busclient::SetBusOffline(TRUE);
}

}  // namespace ostrelin
