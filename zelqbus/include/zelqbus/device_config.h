// One interface as a configuration describes it: a model, its identity and
// flags, and optional overrides of the model's catalogue entry.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zelqbus/model_catalog.h"

namespace zelqbus {

struct DeviceConfig {
  uint32_t model = 2;
  uint64_t id = 0;                   // 0: one is made from the model and the interface's position
  std::string name;                  // empty: the model's product name
  std::string firmware;              // empty: "1.0"
  std::string hardware;              // empty: "v1"
  std::optional<uint32_t> features;  // FeatureBit mask
  bool present = true;
  bool ready = true;
  bool enabled = true;
  bool adatTypeI = false;
  bool busBandwidth = true;
  std::optional<std::vector<ChannelGroup>> mixInputs;
  std::optional<std::vector<std::string>> destinations;
  std::optional<std::vector<OptionDescription>> options;
  std::optional<uint32_t> maxRate;
};

// A configuration resolved against the catalogue: what the device is.
struct DeviceDescription {
  uint64_t id = 0;
  std::string name;
  std::string firmware;
  std::string hardware;
  bool adatTypeI = false;
  bool busBandwidth = true;
  ModelDescription model;                  // the catalogue entry with the overrides applied
  std::vector<std::string> mixInputNames;  // one per mixer input

  uint32_t Model() const { return model.model; }
  uint32_t MixInputCount() const { return static_cast<uint32_t>(mixInputNames.size()); }
  uint32_t DestinationCount() const { return static_cast<uint32_t>(model.destinations.size()); }
  bool HasFeature(uint32_t feature) const { return feature < 32 && (model.features >> feature) & 1; }
  // Largest trim in dB the input takes.
  uint32_t TrimRange(uint32_t input) const;
};

// Resolves a configuration; position (0-based) makes the default id. False
// with a reason for an unknown model or lists that do not fit the mixer.
bool Describe(const DeviceConfig& config, uint32_t position, DeviceDescription* out, std::string* error);

}  // namespace zelqbus
