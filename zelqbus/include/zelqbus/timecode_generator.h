// The timecode generator: mode 0 stripes timecode from a start position,
// mode 1 regenerates what the reader reads, mode 2 is the interface's third
// mode (kept, not otherwise simulated). It has an output level.
#pragma once
#include <cstdint>

#include "zelqbus/status.h"
#include "zelqbus/timecode_reader.h"

namespace zelqbus {

enum GeneratorMode : uint32_t { kGeneratorStripe = 0, kGeneratorRegenerate = 1, kGeneratorThird = 2 };
inline constexpr uint32_t kGeneratorLevelMax = 0xFFFF;

class TimecodeGenerator {
 public:
  Status SetMode(uint32_t mode);
  uint32_t Mode() const { return mode_; }

  void Start(uint64_t position);
  void Stop() { running_ = false; }
  bool Running() const { return running_; }
  uint64_t Position() const { return position_; }

  Status SetLevel(uint32_t level);
  uint32_t Level() const { return level_; }

  void Advance(uint64_t samples, const TimecodeReader& reader);

 private:
  uint32_t mode_ = kGeneratorStripe;
  bool running_ = false;
  uint64_t position_ = 0;
  uint32_t level_ = 0x4000;
};

}  // namespace zelqbus
