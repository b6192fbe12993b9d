/*
 * Stores one key per pedal edge and tracks whether the pedal is down. SetKey and Key refuse an
 * edge above kPedalReleased, which keeps the index inside keys_.
 */
#include "zelqbus/pedal.h"

namespace zelqbus {

Status Pedal::SetKey(uint32_t edge, const PedalKey& key) {
  if (edge > kPedalReleased) return Status::Error(Code::kBadParameter, file::kPedal);
  keys_[edge] = key;
  return Status::Ok();
}

Status Pedal::Key(uint32_t edge, PedalKey* key) const {
  if (edge > kPedalReleased) return Status::Error(Code::kBadParameter, file::kPedal);
  *key = keys_[edge];
  return Status::Ok();
}

// True only when the state changes, so a repeated press without a release between is reported
// once; Release mirrors this.
bool Pedal::Press() {
  if (down_) return false;
  down_ = true;
  return true;
}

bool Pedal::Release() {
  if (!down_) return false;
  down_ = false;
  return true;
}

}  // namespace zelqbus
