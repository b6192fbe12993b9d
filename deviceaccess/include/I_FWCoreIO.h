// The core I/O layer of the skinned programs: FWCoreDevice keeps the
// interfaces that offer one feature and a current interface, and sends the
// mixer's commands to it through typed methods named like the commands.
//
// Every method runs on the UI thread. A driver status other than success is
// thrown as CnslException; while the interface is offline (DriverFlags 0x10)
// most methods answer a default without calling the driver.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "CnslError.h"

class CFString;

// Feature ids of HasDeviceFeature.
enum DeviceFeature : uint32_t {
  kFeatureTimecode = 0,
  kFeatureMixer = 1,
  kFeaturePhones = 2,  // phones assignment
};

// One interface found.
struct DeviceRecord {
  uint64_t deviceId;  // 0 is never an interface
  uint32_t modelCode;
  char name[64];  // at most 63 characters
};
static_assert(sizeof(DeviceRecord) == 80);

// A mixer destination: the driver's number for it (nonzero) and its name.
struct DestinationRecord {
  int32_t number;
  char name[32];
};

// Styles of FWCoreDevice::GetChannelName.
enum ChannelNameStyle : int32_t {
  kChannelNameDriver = 0,  // the driver's name and a number
  kChannelNameLong = 1,    // "Anlg 3"
  kChannelNameShort = 2,   // "Anl3"
};

inline constexpr uint32_t kNoMicInput = 4095;  // talkback and listenback mic inputs
inline constexpr size_t kPresetNameSize = 32;  // name buffers of the preset methods
inline constexpr int32_t kTrimKnobMin = 64;
inline constexpr int32_t kTrimKnobMax = 255;

// Fills list with the interfaces that offer the feature, in the driver's
// index order. Throws CnslException on a driver error, leaving list as it was.
void EnumerateDevices(std::vector<DeviceRecord>& list, int32_t featureId);

// The trim range in decibels of a model's input.
int32_t TrimRange(uint32_t modelCode, int32_t input);
// A trim knob position (clamped to 64..255) as the decibels sent for it.
uint32_t TrimDecibels(uint32_t modelCode, int32_t input, int32_t knobPosition);
// The shown name of a mixer input in a style from the driver's name, always
// terminated within size bytes.
void FormatChannelName(const char* driverName, int32_t input, uint32_t modelCode, int32_t style, char* text,
                       size_t size);
// 4 when the model is 4 or the rate at most 96000 Hz, else 2.
int32_t BusCountFor(uint32_t modelCode, int32_t sampleRate);

// Told when no interface offers a program's feature, before the device
// fails to construct: the program warns its user.
class NoDeviceClient {
 public:
  virtual void NoDeviceFound(int32_t featureId) = 0;

 protected:
  ~NoDeviceClient() = default;
};

class FWCoreDevice {
 public:
  // Enumerates the interfaces offering the feature and takes the first. With
  // none, tells the client (when there is one) and throws CnslError code 1.
  explicit FWCoreDevice(int32_t featureId, NoDeviceClient* noDevice = nullptr);
  virtual ~FWCoreDevice();
  FWCoreDevice(const FWCoreDevice&) = delete;
  FWCoreDevice& operator=(const FWCoreDevice&) = delete;

  // --- Device list ---

  // A copy of the current interface; CnslError code 1 when the list is empty.
  DeviceRecord GetCurrentDevice() const;
  // Re-enumerates when DriverFlags has 0x10 or 0x80, makes the first
  // interface current (unless none is left), then clears both bits and sets
  // 0x04 in one step. True when it re-enumerated.
  bool UpdateDeviceList();
  // Rebuilds the list when the number of interfaces changed.
  void ReloadDevices();
  // The position of the current interface in the list; when it is not there
  // the first becomes current and the answer is 0.
  int32_t CurrentDeviceIndex();
  size_t DeviceCount() const { return deviceList_.size(); }
  // Entry i of the list (i below DeviceCount()).
  const DeviceRecord& DeviceAt(size_t index) const { return deviceList_.at(index); }
  // Makes entry i current; false when there is no such entry.
  bool SelectDevice(size_t index);
  int32_t FeatureId() const { return featureId_; }

  // --- Cached state ---

  int32_t PhonesAssignment() const { return phonesAssignment_; }
  int32_t OpticalInputMode() const { return opticalInputMode_; }
  int32_t OpticalOutputMode() const { return opticalOutputMode_; }
  int32_t SampleRate() const { return sampleRate_; }
  // While set, CommitMixer sends nothing (the plug-ins' idle work).
  bool DeferCommits() const { return deferCommits_; }
  void SetDeferCommits(bool defer) { deferCommits_ = defer; }

  // --- Commands of the mixer ---
  // Offline (DriverFlags 0x10) defaults: nothing sent and nothing returned,
  // except where noted. "Then commit" means CommitMixer follows; "partner"
  // sends the command again for input ^ 1 when asked.

  // PrepareMixerChanges then ApplyMixerChanges; nothing while deferCommits.
  void CommitMixer();
  // The driver's answer, nonzero = yes; offline 0.
  uint32_t HasDeviceFeature(uint32_t feature);
  void LoadDevicePreset(uint32_t preset);
  // The driver's answer (0: no such preset); name gets the name cut to fit
  // size bytes, at most 31 characters. Offline 0, name untouched.
  uint32_t GetDevicePresetName(uint32_t preset, char* name, size_t size = kPresetNameSize);
  // Stores the mixer as a preset under name (at most 31 characters).
  void SaveDevicePreset(uint32_t preset, const char* name);
  // Re-reads the phones assignment, optical modes and sample rate; the rate.
  // Not offline-guarded: the commands are sent even then.
  int32_t RefreshDeviceInfo();
  // The driver's destination count + 1 (room for "Disabled"); offline 1.
  int32_t GetMixDestinationCount();
  // The number of mix buses from the cached rate; sends nothing.
  int32_t BusCount() const { return BusCountFor(currentDevice_.modelCode, sampleRate_); }
  // The driver's mixer input count; offline 1.
  int32_t GetMixInputCount();
  // The input's shown name in a style into text (size bytes); empty offline,
  // for an input the driver does not name, or style 1/2 without a known kind.
  void GetChannelName(int32_t input, char* text, size_t size, int32_t style);
  // While one is open, each input's name is asked of the driver once and
  // every style is made from that answer: a strip shows its input's name
  // three ways, and each read is a round trip. So is the phones destination,
  // which the tabs, the prefs and the phones popup each read, until this
  // program sets it. Batches nest; what was read is forgotten when the
  // outermost closes, so the next batch asks again.
  class NameBatch {
   public:
    explicit NameBatch(FWCoreDevice& device) : device_(device) { ++device_.nameBatchDepth_; }
    ~NameBatch() {
      if (--device_.nameBatchDepth_ > 0) return;
      device_.batchNames_.clear();
      device_.batchPhones_.reset();
    }
    NameBatch(const NameBatch&) = delete;
    NameBatch& operator=(const NameBatch&) = delete;

   private:
    FWCoreDevice& device_;
  };
  // True when the destination exists; then record holds its number and name.
  // Offline false, record untouched.
  bool GetMixDestinationName(uint32_t index, DestinationRecord* record);
  // The phones destination; 0 without the phones feature; offline 1.
  int32_t GetPhonesAssignment();
  // Sets the phones destination unless it is the cached one; a device
  // without the phones feature only records it.
  void SetPhonesAssignment(int32_t destination);
  void SetInputSolo(int32_t input, int32_t bus, uint8_t on, bool partner);
  void SetInputMute(int32_t input, int32_t bus, uint8_t on, bool partner);
  void SetInputBoost(int32_t input, uint8_t on, bool partner);
  void SetInputLevelSwitch(int32_t input, uint8_t on, bool partner);
  // Model 4, inputs 0-3 only; then commit.
  void SetInputPad(int32_t input, uint8_t on);
  // Model 7 only; then commit.
  void SetInputPhaseInvert(int32_t input, uint8_t on);
  // A knob position 64-255 as decibels (SetPreampTrim on model 4, else
  // SetInputTrim); then commit.
  void SetTrim(int32_t input, int32_t knobPosition);
  // Followed by ApplyMixerChanges alone, even while deferCommits.
  void SetIncludeComputerOutput(uint8_t on);
  // level 0 to 0x8000; the partner gets the same level.
  void SetInputFader(int32_t input, int32_t bus, uint32_t level, bool partner);
  // pan -64 to 64, sent + 64; the partner gets the mirrored pan.
  void SetInputPan(int32_t input, int32_t bus, int32_t pan, bool partner);
  void SetBusMute(int32_t bus, uint8_t on);
  void SetBusLevel(int32_t bus, uint32_t level);

  // Talkback and listenback: sent also while offline.
  bool GetTalkback();
  bool GetListenback();
  bool GetTalkbackLink();
  // level 1 to 128; then commit.
  void SetTalkbackDim(uint32_t level);
  void SetListenbackDim(uint32_t level);
  uint32_t GetTalkbackDim();
  uint32_t GetListenbackDim();
  // input, or kNoMicInput; then commit.
  void SetTalkbackMicInput(uint32_t input);
  void SetListenbackMicInput(uint32_t input);
  uint32_t GetTalkbackMicInput();
  uint32_t GetListenbackMicInput();
  // Sent as 0 or 1; then DriverFlags 0x200 is set.
  void SetTalkback(bool on);
  void SetListenback(bool on);
  void SetTalkbackLink(bool on);

  // --- Timecode and clock (the timecode program's) ---
  // Offline (DriverFlags 0x10): nothing is sent; getters answer 0 or false
  // (GetSampleRate 44100) and name getters leave their output as it was.

  static constexpr size_t kNameBufferUnits = 128;  // caller-buffer names: at most this many bytes sent as capacity

  uint32_t GetSampleRate();
  // The id of clock source index; 0 ends the list.
  uint32_t GetClockSourceId(int32_t index);
  // The name into text (capacity bytes, always terminated when capacity > 0).
  void GetClockSourceName(uint32_t id, char* text, int32_t capacity);
  uint32_t GetClockSource();
  void SetClockSource(uint32_t id);
  // 0..5.
  uint32_t GetReaderState();
  // Takes (true) or gives back (false) control of the frame rate.
  void SetFrameRateControl(bool on);
  // True while another application controls the frame rate; text then holds
  // its name (capacity bytes, always terminated when capacity > 0).
  bool GetFrameRateOwner(char* text, int32_t capacity);
  // Rate index 0-3 (24, 25, 29.97, 30) and count-format index 0-3 (24, 25,
  // 30 drop-frame, 30 non-drop).
  void SetFrameRate(int32_t rateIndex, int32_t formatIndex);
  uint32_t GetFrameRate();
  uint32_t GetFrameCountFormat();
  // Milliseconds; 0 none, 0xFFFFFFFF infinite.
  void SetFreewheel(uint32_t addressTime, uint32_t clockTime);
  uint32_t GetFreewheelAddress();
  uint32_t GetFreewheelClock();
  void SetGeneratorMode(int32_t mode);
  uint32_t GetGeneratorMode();
  // Starts at a sample position, sent high word first.
  void StartGenerator(uint64_t start);
  void StopGenerator();
  bool IsGeneratorRunning();
  // In frames.
  uint32_t GetGeneratorPosition();
  uint32_t GetSmpteSource();
  void SetSmpteSource(uint32_t id);
  // Replaces the string of handle (releasing the old one) with the name.
  void GetSmpteSourceName(uint32_t id, CFString*& handle);
  // The id of source port index; 0 ends the list. Sent also while offline.
  uint32_t GetSmpteSourceId(int32_t index);
  uint32_t GetGeneratorDestination();
  void SetGeneratorDestination(uint32_t id);
  // hasLevel: nonzero when the port has a level control; handle as for
  // GetSmpteSourceName.
  void GetGeneratorDestinationName(uint32_t id, int32_t* hasLevel, CFString*& handle);
  uint32_t GetGeneratorDestinationId(int32_t index);
  void SetGeneratorLevel(int32_t level);
  uint32_t GetGeneratorLevel();
  // The reader's last sample position from the position notifications; no
  // command, also while offline.
  uint64_t GetPositionSamples();

 protected:
  uint64_t CurrentDeviceId() const { return currentDevice_.deviceId; }
  uint32_t CurrentModelCode() const { return currentDevice_.modelCode; }

 private:
  static constexpr size_t kDriverNameBytes = 32;
  // An input's name as the driver gave it, for the interface asked.
  struct DriverName {
    uint64_t device;
    int32_t input;
    bool named;
    char text[kDriverNameBytes];
  };
  // The driver's name of the input into text; false when it names none.
  bool ReadInputName(int32_t input, char (&text)[kDriverNameBytes]);

  std::vector<DeviceRecord> deviceList_;
  int32_t featureId_;
  DeviceRecord currentDevice_{};
  int32_t phonesAssignment_ = 0;
  int32_t opticalInputMode_ = 0;
  int32_t opticalOutputMode_ = 0;
  int32_t sampleRate_ = 0;
  bool deferCommits_ = false;
  int nameBatchDepth_ = 0;
  std::vector<DriverName> batchNames_;
  struct PhonesRead {
    uint64_t device;
    int32_t destination;
  };
  std::optional<PhonesRead> batchPhones_;
};
