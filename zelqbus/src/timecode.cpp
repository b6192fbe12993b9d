/*
 * Ties a timecode reader and generator to lists of source and destination ports and to the sample
 * clock. Choosing a source tells the reader whether a port is chosen, which its state depends on.
 * A step of the clock moves the reader first and the generator second, since the generator may
 * copy the reader's new position.
 */
#include "zelqbus/timecode.h"

#include "zelqbus/meter_bridge.h"

namespace zelqbus {

namespace {

const TimecodePort* Find(const std::vector<TimecodePort>& ports, uint32_t id) {
  for (auto& p : ports)
    if (p.id == id) return &p;
  return nullptr;
}

// A choice still in the new list is kept; a lost one, or 0, becomes the first port.
uint32_t Keep(const std::vector<TimecodePort>& ports, uint32_t chosen) {
  if (chosen && Find(ports, chosen)) return chosen;
  return ports.empty() ? 0 : ports.front().id;
}

}  // namespace

void Timecode::SetPorts(std::vector<TimecodePort> sources, std::vector<TimecodePort> destinations) {
  sources_ = std::move(sources);
  destinations_ = std::move(destinations);
  source_ = Keep(sources_, source_);
  destination_ = Keep(destinations_, destination_);
  reader_.SetPortChosen(source_ != 0);
}

const TimecodePort* Timecode::FindSource(uint32_t id) const { return Find(sources_, id); }
const TimecodePort* Timecode::FindDestination(uint32_t id) const { return Find(destinations_, id); }

Status Timecode::SetSource(uint32_t id) {
  if (id && !FindSource(id)) return Status::Error(Code::kBadParameter, file::kTimecode);
  source_ = id;
  reader_.SetPortChosen(id != 0);
  return Status::Ok();
}

Status Timecode::SetDestination(uint32_t id) {
  if (id && !FindDestination(id)) return Status::Error(Code::kBadParameter, file::kTimecode);
  destination_ = id;
  return Status::Ok();
}

uint32_t Timecode::Frames(uint64_t samples, uint32_t sampleRate) const {
  if (sampleRate == 0) return 0;
  // RateCode counts hundredths of a frame a second: at 2500 and 48000 Hz, 96000 samples give 50
  // frames.
  return static_cast<uint32_t>(samples * frameRate_.RateCode() / (uint64_t{sampleRate} * 100));
}

bool Timecode::Advance(uint64_t samples, uint32_t sampleRate) {
  reader_.Advance(samples, sampleRate);
  generator_.Advance(samples, reader_);
  if (!reader_.Moving()) {
    sinceRecord_ = 0;
    return false;
  }
  sinceRecord_ += samples;
  // True once a meter block has passed while moving; samples beyond it are dropped.
  if (sinceRecord_ < MeterBlockLength(sampleRate)) return false;
  sinceRecord_ = 0;
  return true;
}

PositionData Timecode::Position(uint32_t sampleRate) const {
  return {reader_.Position(), reader_.State(), Frames(reader_.Position(), sampleRate)};
}

}  // namespace zelqbus
