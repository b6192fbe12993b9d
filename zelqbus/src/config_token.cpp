/*
 * Lets one session at a time hold a nonzero token; the holder gets the same number when it
 * acquires again.
 */
#include "zelqbus/config_token.h"

namespace zelqbus {

Status ConfigToken::Acquire(uint64_t session, uint32_t* token) {
  if (held_ && holder_ != session) return Status::Error(Code::kInUse, file::kSetup);
  if (!held_) {
    held_ = next_++;
    // Zero stands for "not held", so it is skipped when the counter wraps.
    if (next_ == 0) next_ = 1;
    holder_ = session;
  }
  *token = held_;
  return Status::Ok();
}

Status ConfigToken::Release(uint32_t token) {
  if (!held_ || token != held_) return Status::Error(Code::kBadParameter, file::kSetup);
  held_ = 0;
  holder_ = 0;
  return Status::Ok();
}

Status ConfigToken::Check(uint32_t token) const {
  // Only a nonzero token that differs from the held one is refused.
  if (!held_ || token == 0 || token == held_) return Status::Ok();
  return Status::Error(Code::kInUse, file::kSetup);
}

void ConfigToken::DropSession(uint64_t session) {
  if (held_ && holder_ == session) {
    held_ = 0;
    holder_ = 0;
  }
}

}  // namespace zelqbus
