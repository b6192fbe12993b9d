/*
 * Owns the simulated interfaces, gives each a slot and finds them or their channels by id. A new
 * device enters the list only after its description has been built and its id found to be free.
 */
#include "zelqbus/device_list.h"

#include "zelqbus/sim_config.h"

namespace zelqbus {

bool DeviceList::Add(const DeviceConfig& config, std::string* error) {
  std::vector<bool> used(kMaxInterfaces, false);
  for (auto& d : devices_) used[d->Slot()] = true;
  // The lowest free slot is taken: with 0 and 2 in use, the next device gets 1.
  uint32_t slot = 0;
  while (slot < kMaxInterfaces && used[slot]) ++slot;
  if (slot == kMaxInterfaces) {
    *error = "no free slot for another interface";
    return false;
  }
  DeviceDescription description;
  // Must come before the id check, since a config without an id gets one here, derived from the
  // slot.
  if (!Describe(config, slot, &description, error)) return false;
  if (Find(description.id)) {
    *error = "an interface with that id exists";
    return false;
  }
  devices_.push_back(std::make_unique<SimDevice>(std::move(description), config, slot));
  return true;
}

bool DeviceList::Remove(uint64_t id) {
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if ((*it)->Id() == id) {
      // This destroys the device, so pointers to it from Find or Channels must not be used
      // afterwards.
      devices_.erase(it);
      return true;
    }
  }
  return false;
}

SimDevice* DeviceList::Find(uint64_t id) const {
  if (id == 0) return nullptr;
  for (auto& d : devices_)
    if (d->Id() == id) return d.get();
  return nullptr;
}

std::vector<std::pair<SimDevice*, const AudioChannel*>> DeviceList::Channels(bool outputs) const {
  std::vector<std::pair<SimDevice*, const AudioChannel*>> out;
  for (auto& d : devices_) {
    // Devices that are unreachable or disabled are left out, so FindChannel does not find their
    // channels either.
    if (!d->Reachable() || !d->Enabled()) continue;
    for (auto& c : outputs ? d->Outputs() : d->Inputs()) out.emplace_back(d.get(), &c);
  }
  return out;
}

const AudioChannel* DeviceList::FindChannel(uint32_t id, bool output, SimDevice** owner) const {
  for (auto& [device, channel] : Channels(output)) {
    if (channel->id == id) {
      if (owner) *owner = device;
      return channel;
    }
  }
  return nullptr;
}

}  // namespace zelqbus
