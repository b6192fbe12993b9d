// One simulated interface: what it is (its description) and the state it
// keeps: presence, options, optical modes, monitor input, phones, main-outs
// volume, its DSP mixer with presets, talkback, input signals and meters,
// and what its mix sends to its outputs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zelqbus/audio_channel.h"
#include "zelqbus/device_config.h"
#include "zelqbus/dsp_mixer.h"
#include "zelqbus/meter_bridge.h"
#include "zelqbus/played_audio.h"
#include "zelqbus/preset_bank.h"
#include "zelqbus/signal_bank.h"
#include "zelqbus/status.h"
#include "zelqbus/talkback.h"

namespace zelqbus {

inline constexpr uint32_t kMainOutsChoices = 4;  // Main Outs, 5.1, 7.1, SPDIF

// What the talkback panel's inputs carry now: the two microphones and their
// levels before the faders (Q15).
struct TalkbackInputs {
  uint32_t talkbackMic = kNoMicInput;
  uint32_t listenbackMic = kNoMicInput;
  uint32_t talkbackLevel = 0;
  uint32_t listenbackLevel = 0;
};

// What the DSP makes of one output over a span of the clock: the buses' mix
// sent there (full scale 1.0; empty when none is) and the gain on what the
// computer played into it (1 unless the mixer takes the computer output in,
// then the level of the buses it reaches the output through).
struct OutputMix {
  std::vector<float> added;
  double computer = 1.0;
};

struct MonitorInput {
  uint32_t first = 0;
  uint32_t second = 0;
  bool enabled = false;
  bool operator==(const MonitorInput&) const = default;
};

class SimDevice {
 public:
  // slot (0-7) keeps the ids of its channels apart from other interfaces'.
  SimDevice(DeviceDescription description, const DeviceConfig& flags, uint32_t slot);
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  const DeviceDescription& Description() const { return description_; }
  uint64_t Id() const { return description_.id; }
  uint32_t Slot() const { return slot_; }
  uint32_t Model() const { return description_.Model(); }

  bool Present() const { return present_; }
  bool Ready() const { return ready_; }
  bool Enabled() const { return enabled_; }
  void SetPresent(bool on) { present_ = on; }
  void SetReady(bool on) { ready_ = on; }
  void SetEnabled(bool on) { enabled_ = on; }
  // On the bus and ready: it can be configured and its mixer runs.
  bool Reachable() const { return present_ && ready_; }
  // The audio stream is locked, so the mixer state is in sync.
  bool Locked() const { return locked_; }
  void SetLocked(bool on) { locked_ = on; }
  bool SupportsRate(uint32_t rate) const { return rate != 0 && rate <= description_.model.maxRate; }

  // Device options; kBadParameter past the lists.
  uint32_t OptionCount() const { return static_cast<uint32_t>(description_.model.options.size()); }
  Status OptionName(uint32_t option, std::string* name) const;
  Status OptionValueName(uint32_t option, uint32_t value, std::string* name) const;
  Status Option(uint32_t option, uint32_t* value) const;
  Status SetOption(uint32_t option, uint32_t value);
  const std::vector<uint32_t>& OptionValues() const { return options_; }

  // Optical modes; kBadParameter on an interface without an optical port.
  Status OpticalModeName(bool output, uint32_t index, std::string* name) const;
  Status OpticalMode(bool output, uint32_t* mode) const;
  Status SetOpticalMode(bool output, uint32_t mode);

  const std::vector<AudioChannel>& Inputs() const { return inputs_; }
  const std::vector<AudioChannel>& Outputs() const { return outputs_; }
  const AudioChannel* FindChannel(uint32_t id) const;

  // Channel ids of this interface; an enabled monitor needs capable inputs.
  Status SetMonitorInput(uint32_t first, uint32_t second, uint32_t enable);
  const MonitorInput& Monitor() const { return monitor_; }

  // A destination number (0 to the count; the programs send 0 for a bus
  // without destination).
  Status SetPhonesAssignment(uint32_t destination);
  uint32_t PhonesAssignment() const { return phones_; }

  Status SetMainOutsVolume(uint32_t index);
  uint32_t MainOutsVolume() const { return mainOuts_; }

  const std::vector<TimecodePort>& SmpteSources() const { return smpteSources_; }
  const std::vector<TimecodePort>& SmpteDestinations() const { return smpteDestinations_; }

  DspMixer& Mixer() { return mixer_; }
  const DspMixer& Mixer() const { return mixer_; }
  PresetBank& Presets() { return presets_; }
  Talkback& Talk() { return talk_; }
  const Talkback& Talk() const { return talk_; }
  SignalBank& Signals() { return signals_; }
  MeterBridge& Meters() { return meters_; }
  // What the computer played into this interface's outputs, by output.
  PlayedAudio& Played() { return played_; }

  // Buses the DSP runs at a rate: all four up to 96 kHz, beyond that only
  // as many as the model can.
  uint32_t ActiveBuses(uint32_t rate) const;

  // Meters of a bus as heard at a destination (1-based, 0 = none) over the
  // block ending at the clock position; kBadParameter for a bus above 3 or
  // a destination past the count.
  Status ReadMeters(uint32_t bus, uint32_t destination, uint64_t position, uint32_t rate, MeterWords* words);
  TalkbackInputs ReadTalkbackInputs(uint64_t position, uint32_t rate);

  // The inputs' test signals over [start, start + count) at the rate; then
  // InputSpan(i) holds input i's samples (full scale 1.0), null for a
  // silent input or one past the mixer's.
  void RenderInputs(uint64_t start, uint32_t count, uint32_t rate);
  const float* InputSpan(uint32_t input) const;
  // By output, what the DSP makes of the outputs over the span (rendered
  // here unless it was the last one): each active bus's mix of those inputs
  // through the same gains its meters hear, at the pair of outputs its
  // destination names.
  void MixOutputs(uint64_t start, uint32_t count, uint32_t rate, std::vector<OutputMix>* outputs);

 private:
  DeviceDescription description_;
  uint32_t slot_;
  bool present_;
  bool ready_;
  bool enabled_;
  bool locked_ = true;
  std::vector<uint32_t> options_;
  uint32_t opticalIn_ = 0;
  uint32_t opticalOut_ = 0;
  std::vector<AudioChannel> inputs_;
  std::vector<AudioChannel> outputs_;
  MonitorInput monitor_;
  uint32_t phones_;
  uint32_t mainOuts_ = 0;
  std::vector<TimecodePort> smpteSources_;
  std::vector<TimecodePort> smpteDestinations_;
  DspMixer mixer_;
  PresetBank presets_;
  Talkback talk_;
  SignalBank signals_;
  MeterBridge meters_;
  PlayedAudio played_;
  struct Span {
    uint64_t start = 0;
    uint32_t count = 0;
    uint32_t rate = 0;
    bool operator==(const Span&) const = default;
  };
  Span span_;  // of the inputs rendered
  std::vector<std::vector<float>> spans_;
  std::vector<bool> heard_;
  std::vector<std::vector<SampleTerm>> sends_;  // by output
};

}  // namespace zelqbus
