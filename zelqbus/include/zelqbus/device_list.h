// The interfaces the driver knows, in its index order: those on the bus and
// those registered earlier but gone. Audio channels are numbered across the
// interfaces that are on the bus, ready and enabled.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zelqbus/sim_device.h"

namespace zelqbus {

class DeviceList {
 public:
  // Adds an interface in the first free slot; false with a reason when the
  // configuration is bad, its id is taken, or all slots are in use.
  bool Add(const DeviceConfig& config, std::string* error);
  // Drops an interface from the list (ForgetDevice).
  bool Remove(uint64_t id);

  uint32_t Count() const { return static_cast<uint32_t>(devices_.size()); }
  SimDevice* At(uint32_t index) const { return index < devices_.size() ? devices_[index].get() : nullptr; }
  SimDevice* Find(uint64_t id) const;

  // Audio channels of the interfaces that carry audio now.
  std::vector<std::pair<SimDevice*, const AudioChannel*>> Channels(bool outputs) const;
  // The channel and its interface by id; null when no such channel carries audio.
  const AudioChannel* FindChannel(uint32_t id, bool output, SimDevice** owner) const;

 private:
  std::vector<std::unique_ptr<SimDevice>> devices_;
};

}  // namespace zelqbus
