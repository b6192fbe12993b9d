#include "zelqbusd/wave_request.h"

#include <charconv>
#include <vector>

namespace zelqbus {

namespace {

bool Number(const std::string& word, uint64_t low, uint64_t high, uint64_t* out) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < low || v > high) return false;
  *out = v;
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    size_t tab = line.find('\t', at);
    parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return parts;
    at = tab + 1;
  }
}

}  // namespace

bool ParseWaveRequest(const std::string& line, WaveRequest* request, std::string* error) {
  *request = {};
  std::vector<std::string> parts = Fields(line);
  if (parts.size() == 1 && parts[0] == "list") return true;
  bool play = parts[0] == "play";
  if ((!play && parts[0] != "record") || parts.size() != (play ? 5u : 6u) || parts[1].empty()) {
    *error =
        "error: list | play\\tDEVICE\\tCHANNELS\\tBITS\\tRATE | "
        "record\\t...\\tFRAMES\n";
    return false;
  }
  uint64_t channels, bits, rate, frames = 0;
  if (!Number(parts[2], 1, 64, &channels) || !Number(parts[3], 8, 32, &bits) || !Number(parts[4], 1, 768000, &rate) ||
      (!play && !Number(parts[5], 0, uint64_t{1} << 32, &frames))) {
    *error = "error: channels 1-64, bits 8-32, rate 1-768000, frames up to 2^32\n";
    return false;
  }
  request->verb = play ? WaveRequest::Verb::Play : WaveRequest::Verb::Record;
  request->device = parts[1];
  request->channels = static_cast<uint16_t>(channels);
  request->bits = static_cast<uint16_t>(bits);
  request->rate = static_cast<uint32_t>(rate);
  request->frames = frames;
  return true;
}

}  // namespace zelqbus
