// The driver reads behind the console's "&Device" and "&Phones" popups.
// While a batch is open (one start-up, one relayout), a list read once is
// served to every rebuild of the batch: the popups are rebuilt several times
// in a row and each read is a round trip to the driver. Outside a batch
// every read goes to the driver.
#pragma once
#include <cstdint>
#include <vector>

#include "I_FWCoreIO.h"

class FWMediator;

class MenuReads {
 public:
  // Batches nest; the lists are dropped when the outermost one closes.
  class Batch {
   public:
    explicit Batch(MenuReads& reads) : reads_(reads) { ++reads_.depth_; }
    ~Batch() { reads_.Close(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    MenuReads& reads_;
  };

  explicit MenuReads(FWMediator& model) : model_(model) {}

  // The interfaces that offer the model's feature.
  const std::vector<DeviceRecord>& Devices();
  // Within a batch, the model's own list serves as the interfaces read: at
  // start-up the model has just enumerated them, and each read of the list
  // is a handful of round trips per interface. Outside a batch, nothing.
  void TakeModelDevices();
  // Destination index of the current interface, as
  // FWCoreDevice::GetMixDestinationName answers it.
  bool DestinationName(uint32_t index, DestinationRecord* record);
  bool InBatch() const { return depth_ > 0; }

 private:
  struct Destination {
    bool read = false;
    bool listed = false;
    DestinationRecord record{};
  };
  void Close();

  FWMediator& model_;
  int depth_ = 0;
  bool devicesRead_ = false;
  std::vector<DeviceRecord> devices_;
  // The destinations read so far, for the interface they were read from.
  uint64_t destinationsOf_ = 0;
  std::vector<Destination> destinations_;
};
