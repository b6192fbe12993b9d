// The wave door's request line, as zelqwave sends it: tab-separated words,
// since device names hold blanks.
//   list
//   play    DEVICE CHANNELS BITS RATE
//   record  DEVICE CHANNELS BITS RATE FRAMES
#pragma once
#include <cstdint>
#include <string>

namespace zelqbus {

struct WaveRequest {
  enum class Verb { List, Play, Record };
  Verb verb = Verb::List;
  std::string device;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
  uint64_t frames = 0;  // record only
};

// False with the answer for the peer ("error: ...\n") when the line is no
// request: an unknown verb, missing words, numbers out of range or not
// numbers at all.
bool ParseWaveRequest(const std::string& line, WaveRequest* request, std::string* error);

}  // namespace zelqbus
