// The wave door's request line as any program of the user may send it: a
// request parsed holds only what the door can act on, and a refusal is an
// answer the peer can read.
#include <cstdlib>
#include <string>

#include "zelqbusd/wave_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  zelqbus::WaveRequest request;
  std::string error;
  if (!zelqbus::ParseWaveRequest(line, &request, &error)) {
    if (error.rfind("error: ", 0) != 0 || error.back() != '\n') std::abort();
    return 0;
  }
  if (request.verb == zelqbus::WaveRequest::Verb::List) return 0;
  if (request.device.empty() || request.device.find('\t') != std::string::npos) std::abort();
  if (request.channels < 1 || request.channels > 64 || request.bits < 8 || request.bits > 32 || request.rate < 1 ||
      request.rate > 768000 || request.frames > (uint64_t{1} << 32))
    std::abort();
  if (request.verb == zelqbus::WaveRequest::Verb::Play && request.frames != 0) std::abort();
  return 0;
}
