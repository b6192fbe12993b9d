// Delivery of records into a user-mode session: the ring of its shared
// block and its event. The driver owns the write index; a full ring refuses
// the record rather than overwrite one the worker has not read.
#pragma once
#include <cstdint>
#include <memory>

#include "zelq/device.h"
#include "zelqbus/client_registry.h"

namespace zelqbus {

// The payload of a record as every session receives it: the callback's
// descriptor, then the record's data (sizeof(DriverRecord::payload) bytes).
void EncodeRecordPayload(const BusRecord& record, uint8_t* payload);

class SessionRing : public RecordSink {
 public:
  // block: the session's SessionBlock in the caller's memory; event: the
  // handle the block carried when the session started.
  SessionRing(std::shared_ptr<zelq::DeviceCaller> caller, uint64_t block, uint64_t event);

  // Fills entry w, publishes w + 1 and sets the event. False when the ring
  // is full, the block cannot be reached or the event cannot be set.
  bool Deliver(const BusRecord& record) override;

  uint64_t Block() const { return block_; }

 private:
  std::shared_ptr<zelq::DeviceCaller> caller_;
  uint64_t block_;
  uint64_t event_;
  uint32_t write_ = 0;
};

}  // namespace zelqbus
