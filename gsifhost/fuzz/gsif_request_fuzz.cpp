// The GSIF door's request line as any program of the user may send it: a
// request parsed holds only what the door can hand the interface, and a
// refusal is an answer the peer can read.
#include <cstdlib>
#include <string>
#include <vector>

#include "gsifhost/gsif_request.h"

namespace {

bool Channels(const std::vector<ULONG>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] >= gsif::kMaxChannels) return false;
    for (size_t j = 0; j < i; ++j)
      if (list[j] == list[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  gsifhost::GsifRequest request;
  std::string error;
  if (!gsifhost::ParseGsifRequest(line, &request, &error)) {
    if (error.rfind("error: ", 0) != 0 || error.back() != '\n') std::abort();
    return 0;
  }
  if (!Channels(request.outputs) || !Channels(request.inputs)) std::abort();
  if (request.outputs.empty() && request.inputs.empty()) std::abort();
  if (request.frames < 1 || request.frames > (uint64_t{1} << 32)) std::abort();
  switch (request.rateFlag) {
    case gsif::kRate44100:
    case gsif::kRate48000:
    case gsif::kRate88200:
    case gsif::kRate96000:
    case gsif::kRate176400:
    case gsif::kRate192000:
      break;
    default:
      std::abort();
  }
  return 0;
}
