// The GSIF door's request line, as zelqgsif sends it: tab-separated words.
//   stream  OUTPUTS INPUTS RATE FRAMES
// OUTPUTS and INPUTS are channel indexes apart by commas, "-" for none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "brolvane/gsif.h"

namespace gsifhost {

struct GsifRequest {
  std::vector<ULONG> outputs, inputs;  // each below gsif::kMaxChannels, none twice
  ULONG rateFlag = 0;                  // one of gsif::kRate*
  uint64_t frames = 0;                 // 1 to 2^32
};

// False with the answer for the peer ("error: ...\n") when the line is no
// request: words missing or extra, channels or numbers out of range, a rate
// GSIF has no flag for, or no channel at all.
bool ParseGsifRequest(const std::string& line, GsifRequest* request, std::string* error);

}  // namespace gsifhost
