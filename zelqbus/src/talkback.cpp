/*
 * Keeps the settings of the talkback and listenback paths: microphone, dim level, destinations and
 * whether the path is on. Setters that can refuse check the range first, so a refused call changes
 * nothing.
 */
#include "zelqbus/talkback.h"

#include <algorithm>

namespace zelqbus {

namespace {
Status Refuse() { return Status::Error(Code::kBadParameter, file::kMixer); }
}  // namespace

Talkback::Talkback(uint32_t inputCount, uint32_t destinationCount)
    : inputCount_(inputCount), destinationCount_(std::min(destinationCount, kMaxDestinations)) {
  // Talkback starts on the first destination, listenback on none.
  if (destinationCount_ > 0) paths_[0].outputs[0] = true;
}

Status Talkback::SetMicInput(TalkPath path, uint32_t input) {
  // kNoMicInput is let through as the way to choose no microphone.
  if (input != kNoMicInput && input >= inputCount_) return Refuse();
  Path(path).mic = input;
  return Status::Ok();
}

Status Talkback::SetDim(TalkPath path, uint32_t dim) {
  if (dim < kDimMin || dim > kDimMax) return Refuse();
  Path(path).dim = dim;
  return Status::Ok();
}

Status Talkback::SetOutput(TalkPath path, uint32_t destination, uint32_t on) {
  if (destination >= destinationCount_) return Refuse();
  Path(path).outputs[destination] = on != 0;
  return Status::Ok();
}

Status Talkback::Output(TalkPath path, uint32_t destination, bool* on) const {
  if (destination >= destinationCount_) return Refuse();
  *on = Path(path).outputs[destination];
  return Status::Ok();
}

// Numbers count from 1 here, while SetOutput and Output count from 0: number 3 reads outputs[2],
// and 0 is false.
bool Talkback::FeedsDestinationNumber(TalkPath path, uint32_t number) const {
  return number >= 1 && number <= destinationCount_ && Path(path).outputs[number - 1];
}

void Talkback::SetOn(TalkPath path, bool on) {
  Path(path).on = on;
  // The link works one way: switching listenback leaves talkback as it was.
  if (link_ && path == TalkPath::kTalkback) Path(TalkPath::kListenback).on = on;
}

}  // namespace zelqbus
