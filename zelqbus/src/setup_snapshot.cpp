/*
 * Saves the machine's setup as the raw bytes of a SetupImage and restores it from them.
 * CaptureSetup copies the rates, wave options, pedal and device settings into a zeroed image.
 * RestoreSetup checks the whole image before it changes anything, then applies it and announces a
 * change only if a second capture differs from the one taken before.
 */
#include "zelqbus/setup_snapshot.h"

#include <cstring>

namespace zelqbus {

namespace {

constexpr uint32_t kMagic = 0x5553515A;  // "ZQSU"
// Raise this with any change to the layout of SetupImage: the bytes are copied straight into the
// struct, with only the size, magic and version to tell layouts apart.
constexpr uint32_t kVersion = 1;

Status Refuse() { return Status::Error(Code::kBadParameter, file::kSetup); }

void CaptureDevice(const SimDevice& d, SetupDeviceEntry* e) {
  e->id = d.Id();
  e->enabled = d.Enabled();
  e->monitorEnabled = d.Monitor().enabled;
  d.OpticalMode(false, &e->opticalIn);
  d.OpticalMode(true, &e->opticalOut);
  e->monitorFirst = d.Monitor().first;
  e->monitorSecond = d.Monitor().second;
  e->phones = d.PhonesAssignment();
  e->mainOuts = d.MainOutsVolume();
  // Bounded by kMaxOptions as well, the room an entry has; option slots the device lacks stay
  // zero.
  for (uint32_t i = 0; i < d.OptionCount() && i < kMaxOptions; ++i) e->options[i] = d.OptionValues()[i];
}

// Whether every value of the entry is one the interface takes, so that a
// restore can be all or nothing.
bool ValidEntry(const SimDevice& d, const SetupDeviceEntry& e) {
  std::string name;
  uint32_t mode;
  // The stored mode is checked only if the device reports an optical mode for that direction.
  if (d.OpticalMode(false, &mode).ok() && !d.OpticalModeName(false, e.opticalIn, &name).ok()) return false;
  if (d.OpticalMode(true, &mode).ok() && !d.OpticalModeName(true, e.opticalOut, &name).ok()) return false;
  // phones may equal the destination count, so with 9 destinations 0 to 9 pass, while mainOuts
  // must stay below its limit.
  if (e.phones > d.Description().DestinationCount() || e.mainOuts >= kMainOutsChoices) return false;
  for (uint32_t i = 0; i < d.OptionCount(); ++i)
    if (!d.OptionValueName(i, e.options[i], &name).ok()) return false;
  // Monitor channels must exist and be able to monitor, but only when monitoring is on; a disabled
  // pair is not checked.
  if (e.monitorEnabled) {
    for (uint32_t id : {e.monitorFirst, e.monitorSecond}) {
      const AudioChannel* c = d.FindChannel(id);
      if (!c || !c->monitorCapable) return false;
    }
  }
  return true;
}

// Expects an entry that ValidEntry has accepted, as the results of the setters are not looked at.
void RestoreDevice(SimDevice& d, const SetupDeviceEntry& e) {
  d.SetEnabled(e.enabled != 0);
  d.SetOpticalMode(false, e.opticalIn);
  d.SetOpticalMode(true, e.opticalOut);
  d.SetMonitorInput(e.monitorFirst, e.monitorSecond, e.monitorEnabled);
  d.SetPhonesAssignment(e.phones);
  d.SetMainOutsVolume(e.mainOuts);
  for (uint32_t i = 0; i < d.OptionCount(); ++i) d.SetOption(i, e.options[i]);
}

}  // namespace

std::vector<uint8_t> CaptureSetup(SimMachine& m) {
  SetupImage image;
  // Clears padding and unused device entries too, so that equal setups give equal bytes;
  // RestoreSetup compares captures that way.
  std::memset(&image, 0, sizeof image);
  image.magic = kMagic;
  image.version = kVersion;
  image.sampleRate = m.Rates().Rate();
  image.clockSource = m.Rates().ClockSource();
  image.bufferSize = m.Rates().BufferSize();
  image.waveSyncDisabled = m.Wave().syncDisabled;
  image.fullWaveSupport = m.Wave().fullWaveSupport;
  image.pedalEnabled = m.FootPedal().Enabled();
  for (uint32_t edge = 0; edge < 2; ++edge) {
    PedalKey key;
    m.FootPedal().Key(edge, &key);
    image.pedalKeys[edge][0] = key.parameter;
    image.pedalKeys[edge][1] = key.word;
  }
  for (uint32_t i = 0; i < m.Devices().Count() && i < kMaxInterfaces; ++i)
    CaptureDevice(*m.Devices().At(i), &image.devices[i]);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&image);
  return std::vector<uint8_t>(bytes, bytes + sizeof image);
}

// Refuses an image with a wrong size, magic or version, or with any value not accepted here,
// before the first setter runs.
Status RestoreSetup(SimMachine& m, const uint8_t* data, size_t size, uint64_t session) {
  SetupImage image;
  if (!data || size != sizeof image) return Refuse();
  std::memcpy(&image, data, sizeof image);
  if (image.magic != kMagic || image.version != kVersion) return Refuse();
  ClockAndRates& rates = m.Rates();
  std::string name;
  if (!rates.KnownRate(image.sampleRate) || !rates.ClockSourceName(image.clockSource, &name).ok()) return Refuse();
  bool bufferKnown = false;
  // The list of buffer sizes ends at the first 0.
  for (uint32_t i = 0; rates.BufferSizeAt(i); ++i) bufferKnown |= rates.BufferSizeAt(i) == image.bufferSize;
  if (!bufferKnown) return Refuse();
  for (auto& e : image.devices) {
    // Entries for devices this machine does not have are skipped, both here and when applying.
    SimDevice* d = m.Devices().Find(e.id);
    if (d && !ValidEntry(*d, e)) return Refuse();
  }
  // Only a new rate or buffer size conflicts with running audio; an image that keeps both can be
  // restored while it plays.
  bool rateChanges = image.sampleRate != rates.Rate() || image.bufferSize != rates.BufferSize();
  if (rateChanges && m.AudioRunning()) return Status::Error(Code::kBusyWithAudio, file::kSetup);

  // Has to be taken before the first setter, as it is the reference for the comparison at the end.
  std::vector<uint8_t> before = CaptureSetup(m);
  rates.SetRate(image.sampleRate);
  // The clock keeps a rate of its own, which must follow the one in rates.
  m.Clock().SetRate(image.sampleRate);
  rates.SetClockSource(image.clockSource);
  rates.SetBufferSize(image.bufferSize);
  m.Wave().syncDisabled = image.waveSyncDisabled != 0;
  m.Wave().fullWaveSupport = image.fullWaveSupport != 0;
  m.FootPedal().SetEnabled(image.pedalEnabled != 0);
  for (uint32_t edge = 0; edge < 2; ++edge)
    m.FootPedal().SetKey(edge, {image.pedalKeys[edge][0], image.pedalKeys[edge][1]});
  bool enabledChanged = false;
  for (auto& e : image.devices) {
    if (SimDevice* d = m.Devices().Find(e.id)) {
      // Compared before RestoreDevice overwrites the enabled state.
      enabledChanged |= d->Enabled() != (e.enabled != 0);
      RestoreDevice(*d, e);
    }
  }
  // Runs once all devices have their restored state and before the change is announced.
  m.RefreshPorts();
  if (CaptureSetup(m) != before)
    m.Changed(kNotifySetupChanged | kNotifyDeviceChanged | (enabledChanged ? uint32_t{kNotifyDevicesChanged} : 0u),
              session);
  return Status::Ok();
}

}  // namespace zelqbus
