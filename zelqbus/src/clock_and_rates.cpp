/*
 * Keeps the current sample rate, clock source and buffer size beside the lists a config allows for
 * them. A setter changes its value only after finding the request valid, so a refused call leaves
 * the old one in force. The constructor takes the configured rate and buffer size as they are.
 */
#include "zelqbus/clock_and_rates.h"

#include <algorithm>

namespace zelqbus {

ClockAndRates::ClockAndRates(const DriverConfig& config)
    : rates_(config.sampleRates),
      sources_(config.clockSources),
      buffers_(config.bufferSizes),
      rate_(config.sampleRate),
      source_(sources_.empty() ? 0 : IdOf(0)),
      buffer_(config.bufferSize) {}

bool ClockAndRates::KnownRate(uint32_t rate) const {
  // Rate 0 is refused even if the list holds it.
  return rate != 0 && std::find(rates_.begin(), rates_.end(), rate) != rates_.end();
}

Status ClockAndRates::SetRate(uint32_t rate) {
  if (!KnownRate(rate)) return Status::Error(Code::kBadSampleRate, file::kClock);
  rate_ = rate;
  return Status::Ok();
}

Status ClockAndRates::ClockSourceName(uint32_t id, std::string* name) const {
  // This check guards the subtraction below: id IdOf(0) + 2 reads sources_[2].
  if (!ValidSource(id)) return Status::Error(Code::kBadParameter, file::kClock);
  *name = sources_[id - IdOf(0)];
  return Status::Ok();
}

Status ClockAndRates::SetClockSource(uint32_t id) {
  if (!ValidSource(id)) return Status::Error(Code::kBadParameter, file::kClock);
  source_ = id;
  return Status::Ok();
}

Status ClockAndRates::SetBufferSize(uint32_t blocks) {
  if (blocks == 0 || std::find(buffers_.begin(), buffers_.end(), blocks) == buffers_.end())
    return Status::Error(Code::kBadParameter, file::kClock);
  buffer_ = blocks;
  return Status::Ok();
}

}  // namespace zelqbus
