// What each interface model offers, as data: mixer inputs, destinations,
// audio channel groups, optical modes, device options, trims, timecode ports.
// A configuration names a model and may override parts of its entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "MixerSnapshot.h"

namespace zelqbus {

// Features asked with HasDeviceFeature, as bit numbers of a feature mask.
enum Feature : uint32_t {
  kFeatureSmpte = 0,
  kFeatureMixer = 1,
  kFeaturePhonesAssign = 2,
  kFeatureMainOutsVolume = 4,
};
inline constexpr uint32_t FeatureBit(Feature f) { return 1u << f; }

inline constexpr uint32_t kMaxMixInputs = kMixerInputs;  // entries per bus in the mixer state
inline constexpr uint32_t kMaxDestinations = 15;         // a destination is a nibble, 0 = none
inline constexpr uint32_t kBusCount = kMixerBuses;
inline constexpr uint32_t kMaxOptions = 8;  // device options an interface may have

// A run of channels that share a name ("Analog" x 8). Mixer inputs carry the
// bare group name; the programs number them themselves.
struct ChannelGroup {
  std::string name;
  uint32_t count = 0;
  bool monitorCapable = false;  // audio inputs only
  bool operator==(const ChannelGroup&) const = default;
};

struct OptionDescription {
  std::string name;
  std::vector<std::string> values;
  bool operator==(const OptionDescription&) const = default;
};

struct PortDescription {
  std::string name;
  bool hasLevel = false;
  bool operator==(const PortDescription&) const = default;
};

struct ModelDescription {
  uint32_t model = 0;
  std::string productName{};
  uint32_t features = 0;  // FeatureBit mask
  std::vector<ChannelGroup> mixInputs{};
  std::vector<std::string> destinations{};
  std::vector<ChannelGroup> inputs{};            // audio channels to the computer
  std::vector<ChannelGroup> outputs{};           // audio channels from the computer
  std::vector<std::string> opticalInputModes{};  // empty: no optical port
  std::vector<std::string> opticalOutputModes{};
  std::vector<OptionDescription> options{};
  std::vector<uint8_t> trimRange{};  // dB by mixer input; inputs past the end have 1
  uint32_t maxRate = 192000;
  bool preampTrims = false;  // trims and pads of inputs 0-3 sit in the preamp
  bool phaseInvert = false;
  std::vector<PortDescription> smpteSources{};  // timecode ports, for interfaces with kFeatureSmpte
  std::vector<PortDescription> smpteDestinations{};
  uint32_t presetCount = 8;
  uint32_t highRateBuses = 2;  // buses the DSP runs above 96 kHz
};

// The entry of a model code (2, 4, 6, 7 or 8); null for any other code.
const ModelDescription* FindModel(uint32_t model);

// Groups expanded to one name per channel.
std::vector<std::string> ExpandGroups(const std::vector<ChannelGroup>& groups);
uint32_t CountChannels(const std::vector<ChannelGroup>& groups);

}  // namespace zelqbus
