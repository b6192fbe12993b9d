// A session's sink for tests: keeps what it is given, or refuses once full.
#pragma once
#include <vector>

#include "zelqbus/client_registry.h"

namespace zelqbus::testing {

class RecordSinkFake : public RecordSink {
 public:
  explicit RecordSinkFake(size_t room = 1000) : room_(room) {}
  bool Deliver(const BusRecord& record) override {
    if (records.size() >= room_) return false;
    records.push_back(record);
    return true;
  }
  std::vector<uint32_t> NotifyFlags() const {
    std::vector<uint32_t> out;
    for (auto& r : records)
      if (r.type == kRecordNotify) out.push_back(r.words[0]);
    return out;
  }
  std::vector<BusRecord> records;

 private:
  size_t room_;
};

}  // namespace zelqbus::testing
