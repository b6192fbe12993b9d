/*
 * Lets one client own the frame rate and keeps others from setting it meanwhile. While owner_ is
 * 0, any client may set it.
 */
#include "zelqbus/frame_rate.h"

namespace zelqbus {

Status FrameRate::Control(uint32_t client, bool on) {
  if (on) {
    if (owner_ && owner_ != client) return Status::Error(Code::kInUse, file::kTimecode);
    owner_ = client;
  } else if (owner_ == client) {
    owner_ = 0;
  }
  return Status::Ok();
}

Status FrameRate::Set(uint32_t client, uint32_t rate, uint32_t format) {
  if (rate >= kFrameRateCount || format >= kFrameRateCount) return Status::Error(Code::kBadParameter, file::kTimecode);
  if (owner_ && owner_ != client) return Status::Error(Code::kInUse, file::kTimecode);
  rate_ = rate;
  format_ = format;
  return Status::Ok();
}

void FrameRate::Drop(uint32_t client) {
  if (owner_ == client) owner_ = 0;
}

}  // namespace zelqbus
