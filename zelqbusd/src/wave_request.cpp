/*
 * Turns one tab-separated line from a wave client into a WaveRequest, or into an error line that
 * WaveDoor::Serve sends back as it stands.
 */
#include "zelqbusd/wave_request.h"

#include <vector>

#include "zelqbus/door_line.h"

namespace zelqbus {

namespace {}  // namespace

bool ParseWaveRequest(const std::string& line, WaveRequest* request, std::string* error) {
  *request = {};
  std::vector<std::string> parts = SplitTabs(line);
  // Sets no verb: Serve finds the one the reset above left.
  if (parts.size() == 1 && parts[0] == "list") return true;
  bool play = parts[0] == "play";
  // The field count is tested before the device name, so a short line never reads past the fields.
  if ((!play && parts[0] != "record") || parts.size() != (play ? 5u : 6u) || parts[1].empty()) {
    *error =
        "error: list | play\\tDEVICE\\tCHANNELS\\tBITS\\tRATE | "
        "record\\t...\\tFRAMES\n";
    return false;
  }
  uint64_t channels, bits, rate, frames = 0;
  if (!ParseDecimal(parts[2], 1, 64, &channels) || !ParseDecimal(parts[3], 8, 32, &bits) ||
      !ParseDecimal(parts[4], 1, 768000, &rate) || (!play && !ParseDecimal(parts[5], 0, uint64_t{1} << 32, &frames))) {
    *error = "error: channels 1-64, bits 8-32, rate 1-768000, frames up to 2^32\n";
    return false;
  }
  // The casts lose nothing, since the ranges above fit: 64 channels and 32 bits in 16 bits, 768000
  // in 32.
  request->verb = play ? WaveRequest::Verb::Play : WaveRequest::Verb::Record;
  request->device = parts[1];
  request->channels = static_cast<uint16_t>(channels);
  request->bits = static_cast<uint16_t>(bits);
  request->rate = static_cast<uint32_t>(rate);
  request->frames = frames;
  return true;
}

}  // namespace zelqbus
