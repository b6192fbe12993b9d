// Timecode of the machine: the source and destination ports of the
// interfaces that offer timecode, the reader on the chosen source, the
// generator on the chosen destination, and the frame rate.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "zelqbus/audio_channel.h"
#include "zelqbus/frame_rate.h"
#include "zelqbus/status.h"
#include "zelqbus/timecode_generator.h"
#include "zelqbus/timecode_reader.h"

namespace zelqbus {

// What a position record carries: the reader's sample position first.
struct PositionData {
  uint64_t position = 0;
  uint32_t state = 0;
  uint32_t frames = 0;  // the position in frames at the frame rate
};

class Timecode {
 public:
  // The ports of the interfaces that offer timecode now. A chosen port that
  // is gone falls back to none; with none chosen, the first port is taken.
  void SetPorts(std::vector<TimecodePort> sources, std::vector<TimecodePort> destinations);

  uint32_t SourceIdAt(uint32_t index) const { return index < sources_.size() ? sources_[index].id : 0; }
  uint32_t DestinationIdAt(uint32_t index) const { return index < destinations_.size() ? destinations_[index].id : 0; }
  const TimecodePort* FindSource(uint32_t id) const;
  const TimecodePort* FindDestination(uint32_t id) const;

  // 0 chooses none; other ids must name a port.
  Status SetSource(uint32_t id);
  uint32_t Source() const { return source_; }
  Status SetDestination(uint32_t id);
  uint32_t Destination() const { return destination_; }

  TimecodeReader& Reader() { return reader_; }
  const TimecodeReader& Reader() const { return reader_; }
  TimecodeGenerator& Generator() { return generator_; }
  const TimecodeGenerator& Generator() const { return generator_; }
  FrameRate& Rate() { return frameRate_; }
  const FrameRate& Rate() const { return frameRate_; }

  // A sample position as frames at the frame rate.
  uint32_t Frames(uint64_t samples, uint32_t sampleRate) const;

  // Moves reader and generator on. True when a position record is due: the
  // reader moves and a meter block's worth of samples passed since the last.
  bool Advance(uint64_t samples, uint32_t sampleRate);
  PositionData Position(uint32_t sampleRate) const;

 private:
  std::vector<TimecodePort> sources_;
  std::vector<TimecodePort> destinations_;
  uint32_t source_ = 0;
  uint32_t destination_ = 0;
  TimecodeReader reader_;
  TimecodeGenerator generator_;
  FrameRate frameRate_;
  uint64_t sinceRecord_ = 0;
};

}  // namespace zelqbus
