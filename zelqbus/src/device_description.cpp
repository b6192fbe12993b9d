#include "zelqbus/device_config.h"

namespace zelqbus {

namespace {
constexpr uint64_t kIdBase = 0x0001F5A000000000ull;  // the maker's prefix in every default id
constexpr uint32_t kMaxChannelsPerKind = 120;           // room in a channel id's low byte
}  // namespace

uint32_t DeviceDescription::TrimRange(uint32_t input) const {
  return input < spec.trimRange.size() ? spec.trimRange[input] : 1;
}

bool Describe(const DeviceConfig& config, uint32_t position, DeviceDescription* out, std::string* error) {
  const ModelSpec* model = FindModel(config.model);
  if (!model) {
    *error = "unknown model " + std::to_string(config.model);
    return false;
  }
  DeviceDescription d;
  d.spec = *model;
  if (config.features) d.spec.features = *config.features;
  if (config.mixInputs) d.spec.mixInputs = *config.mixInputs;
  if (config.destinations) d.spec.destinations = *config.destinations;
  if (config.options) d.spec.options = *config.options;
  if (config.maxRate) d.spec.maxRate = *config.maxRate;
  d.mixInputNames = ExpandGroups(d.spec.mixInputs);
  if (d.mixInputNames.size() > kMaxMixInputs) {
    *error = "more than " + std::to_string(kMaxMixInputs) + " mixer inputs";
    return false;
  }
  if (d.spec.destinations.size() > kMaxDestinations) {
    *error = "more than " + std::to_string(kMaxDestinations) + " destinations";
    return false;
  }
  if (CountChannels(d.spec.inputs) > kMaxChannelsPerKind || CountChannels(d.spec.outputs) > kMaxChannelsPerKind) {
    *error = "more than " + std::to_string(kMaxChannelsPerKind) + " audio channels one way";
    return false;
  }
  if (d.spec.options.size() > kMaxOptions) {
    *error = "more than " + std::to_string(kMaxOptions) + " device options";
    return false;
  }
  for (auto& o : d.spec.options) {
    if (o.values.empty()) {
      *error = "option \"" + o.name + "\" has no values";
      return false;
    }
  }
  d.id = config.id ? config.id : kIdBase | (uint64_t{config.model} << 24) | (position + 1);
  d.name = config.name.empty() ? model->productName : config.name;
  d.firmware = config.firmware.empty() ? "1.0" : config.firmware;
  d.hardware = config.hardware.empty() ? "v1" : config.hardware;
  d.adatTypeI = config.adatTypeI;
  d.busBandwidth = config.busBandwidth;
  *out = std::move(d);
  return true;
}

}  // namespace zelqbus
