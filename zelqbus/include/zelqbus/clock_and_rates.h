// The driver-wide audio clock settings: the sample rate, the clock source
// and the buffer size, each chosen from its list. Lists answer 0 past their
// end, which is how the programs find the end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zelqbus/sim_config.h"
#include "zelqbus/status.h"

namespace zelqbus {

class ClockAndRates {
 public:
  explicit ClockAndRates(const DriverConfig& config);

  uint32_t RateAt(uint32_t index) const { return index < rates_.size() ? rates_[index] : 0; }
  bool KnownRate(uint32_t rate) const;
  uint32_t Rate() const { return rate_; }
  // kBadSampleRate for a rate not in the list.
  Status SetRate(uint32_t rate);

  // Clock sources by index; ids are never the index.
  uint32_t ClockSourceIdAt(uint32_t index) const { return index < sources_.size() ? IdOf(index) : 0; }
  Status ClockSourceName(uint32_t id, std::string* name) const;
  uint32_t ClockSource() const { return source_; }
  Status SetClockSource(uint32_t id);

  // Buffer sizes in blocks of 16 samples.
  uint32_t BufferSizeAt(uint32_t index) const { return index < buffers_.size() ? buffers_[index] : 0; }
  uint32_t BufferSize() const { return buffer_; }
  Status SetBufferSize(uint32_t blocks);

 private:
  static uint32_t IdOf(uint32_t index) { return 0x21 + index; }
  bool ValidSource(uint32_t id) const { return id >= IdOf(0) && id < IdOf(static_cast<uint32_t>(sources_.size())); }

  std::vector<uint32_t> rates_;
  std::vector<std::string> sources_;
  std::vector<uint32_t> buffers_;
  uint32_t rate_;
  uint32_t source_;
  uint32_t buffer_;
};

}  // namespace zelqbus
