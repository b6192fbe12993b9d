/*
 * Keeps the position of generated timecode, either counted in samples after a start or copied from
 * a reader.
 */
#include "zelqbus/timecode_generator.h"

namespace zelqbus {

Status TimecodeGenerator::SetMode(uint32_t mode) {
  if (mode > kGeneratorThird) return Status::Error(Code::kBadParameter, file::kTimecode);
  mode_ = mode;
  return Status::Ok();
}

void TimecodeGenerator::Start(uint64_t position) {
  position_ = position;
  running_ = true;
}

Status TimecodeGenerator::SetLevel(uint32_t level) {
  if (level > kGeneratorLevelMax) return Status::Error(Code::kBadParameter, file::kTimecode);
  level_ = level;
  return Status::Ok();
}

void TimecodeGenerator::Advance(uint64_t samples, const TimecodeReader& reader) {
  // Regenerating ignores running_ and takes the reader's position; while the reader stands still,
  // the last one is held.
  if (mode_ == kGeneratorRegenerate) {
    if (reader.Moving()) position_ = reader.Position();
    return;
  }
  if (running_) position_ += samples;
}

}  // namespace zelqbus
