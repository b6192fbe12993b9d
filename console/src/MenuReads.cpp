/*
 * Keeps device and destination reads for the length of a batch, so menus built together ask the
 * driver once. Outside a batch each call reads afresh. Batches nest through depth_, and the
 * outermost Close drops all that was kept.
 */
#include "MenuReads.h"

#include "FWMediator.h"

const std::vector<DeviceRecord>& MenuReads::Devices() {
  if (!InBatch() || !devicesRead_) {
    devices_.clear();
    EnumerateDevices(devices_, model_.FeatureId());
    // Marks the list as reusable only within a batch; outside one the next call enumerates again.
    devicesRead_ = InBatch();
  }
  return devices_;
}

void MenuReads::TakeModelDevices() {
  if (!InBatch()) return;
  devices_.clear();
  for (size_t i = 0; i < model_.DeviceCount(); ++i) devices_.push_back(model_.DeviceAt(i));
  devicesRead_ = true;
}

bool MenuReads::DestinationName(uint32_t index, DestinationRecord* record) {
  if (!InBatch()) return model_.GetMixDestinationName(index, record);
  // Another interface chosen within the batch has destinations of its own.
  const uint64_t device = model_.DeviceCount() ? model_.GetCurrentDevice().deviceId : 0;
  if (device != destinationsOf_) {
    destinations_.clear();
    destinationsOf_ = device;
  }
  if (destinations_.size() <= index) destinations_.resize(index + 1);
  Destination& d = destinations_[index];
  // The answer is kept along with the record, so an index that was not listed is not asked again
  // either.
  if (!d.read) {
    d.listed = model_.GetMixDestinationName(index, &d.record);
    d.read = true;
  }
  if (record) *record = d.record;
  return d.listed;
}

void MenuReads::Close() {
  if (--depth_ > 0) return;
  devicesRead_ = false;
  devices_.clear();
  destinations_.clear();
  destinationsOf_ = 0;
}
