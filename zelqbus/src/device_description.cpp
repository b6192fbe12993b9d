/*
 * Builds the full description of one device from its model's defaults and the config's overrides.
 * Everything is put together and checked in a local copy, so a failure sets the error and leaves
 * the caller's description untouched.
 */
#include "zelqbus/device_config.h"

namespace zelqbus {

namespace {
constexpr uint64_t kIdBase = 0x0001F5A000000000ull;  // the maker's prefix in every default id
constexpr uint32_t kMaxChannelsPerKind = 120;        // room in a channel id's low byte
}  // namespace

uint32_t DeviceDescription::TrimRange(uint32_t input) const {
  // Inputs beyond the model's list get a range of 1, so the mixer takes a trim of 0 or 1 dB for
  // them.
  return input < model.trimRange.size() ? model.trimRange[input] : 1;
}

bool Describe(const DeviceConfig& config, uint32_t position, DeviceDescription* out, std::string* error) {
  const ModelDescription* model = FindModel(config.model);
  if (!model) {
    *error = "unknown model " + std::to_string(config.model);
    return false;
  }
  DeviceDescription d;
  // A copy, so that the overrides below do not change the model itself.
  d.model = *model;
  if (config.features) d.model.features = *config.features;
  if (config.mixInputs) d.model.mixInputs = *config.mixInputs;
  if (config.destinations) d.model.destinations = *config.destinations;
  if (config.options) d.model.options = *config.options;
  if (config.maxRate) d.model.maxRate = *config.maxRate;
  // Expanded after the overrides, so the limit applies to the names actually used.
  d.mixInputNames = ExpandGroups(d.model.mixInputs);
  if (d.mixInputNames.size() > kMaxMixInputs) {
    *error = "more than " + std::to_string(kMaxMixInputs) + " mixer inputs";
    return false;
  }
  if (d.model.destinations.size() > kMaxDestinations) {
    *error = "more than " + std::to_string(kMaxDestinations) + " destinations";
    return false;
  }
  if (CountChannels(d.model.inputs) > kMaxChannelsPerKind || CountChannels(d.model.outputs) > kMaxChannelsPerKind) {
    *error = "more than " + std::to_string(kMaxChannelsPerKind) + " audio channels one way";
    return false;
  }
  if (d.model.options.size() > kMaxOptions) {
    *error = "more than " + std::to_string(kMaxOptions) + " device options";
    return false;
  }
  for (auto& o : d.model.options) {
    if (o.values.empty()) {
      *error = "option \"" + o.name + "\" has no values";
      return false;
    }
  }
  // The default id holds the model from bit 24 up and the position, counted from 1, below it:
  // model 2 at position 0 gets 0x0001F5A002000001. The model is widened first so that the shift
  // loses no high bits.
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
