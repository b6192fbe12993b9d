#include "gsifhost/gsif_request.h"

#include <charconv>
#include <utility>

namespace gsifhost {

namespace {

// A decimal number within [low, high]; text, signs and overflow refused.
bool Number(const std::string& word, uint64_t low, uint64_t high, uint64_t* out) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < low || v > high) return false;
  *out = v;
  return true;
}

// "-" or indexes 0-63 apart by commas, none twice.
bool ChannelList(const std::string& text, std::vector<ULONG>* out) {
  out->clear();
  if (text == "-") return true;
  size_t at = 0;
  for (;;) {
    size_t comma = text.find(',', at);
    uint64_t c;
    if (!Number(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), 0, gsif::kMaxChannels - 1,
                &c))
      return false;
    for (ULONG seen : *out)
      if (seen == c) return false;
    out->push_back(static_cast<ULONG>(c));
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

ULONG RateFlag(uint64_t rate) {
  switch (rate) {
    case 44100: return gsif::kRate44100;
    case 48000: return gsif::kRate48000;
    case 88200: return gsif::kRate88200;
    case 96000: return gsif::kRate96000;
    case 176400: return gsif::kRate176400;
    case 192000: return gsif::kRate192000;
    default: return 0;
  }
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

// A refused line leaves no part of a request behind.
bool Refuse(std::string answer, GsifRequest* request, std::string* error) {
  *request = {};
  *error = std::move(answer);
  return false;
}

}  // namespace

bool ParseGsifRequest(const std::string& line, GsifRequest* request, std::string* error) {
  *request = {};
  std::vector<std::string> w = Fields(line);
  uint64_t rate = 0, frames = 0;
  if (w.size() != 5 || w[0] != "stream" || !ChannelList(w[1], &request->outputs) ||
      !ChannelList(w[2], &request->inputs) || !Number(w[3], 1, 768000, &rate) ||
      !Number(w[4], 1, uint64_t{1} << 32, &frames))
    return Refuse("error: stream\\tOUTPUTS\\tINPUTS\\tRATE\\tFRAMES (channels 0-63 by commas or -, frames 1-2^32)\n",
                  request, error);
  request->rateFlag = RateFlag(rate);
  request->frames = frames;
  if (!request->rateFlag) return Refuse("error: no GSIF rate " + w[3] + "\n", request, error);
  if (request->outputs.empty() && request->inputs.empty()) return Refuse("error: no channels\n", request, error);
  return true;
}

}  // namespace gsifhost
