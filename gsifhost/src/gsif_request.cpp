/*
 * Turns one tab-separated line into a GsifRequest or into an error text for the peer. The line is
 * split into words, the words are parsed into place, and the rate is then mapped to its GSIF flag.
 * A refusal at any of these steps clears the request again, so the caller holds either a complete
 * request or an empty one with the reason.
 */
#include "gsifhost/gsif_request.h"

#include <utility>

#include "zelqbus/door_line.h"

namespace gsifhost {

namespace {

// "-" or indexes 0-63 apart by commas, none twice.
bool ChannelList(const std::string& text, std::vector<ULONG>* out) {
  out->clear();
  if (text == "-") return true;
  std::vector<uint64_t> indexes;
  // The bound is the highest index allowed, not a count, hence the minus one.
  if (!zelqbus::ParseIndexList(text, gsif::kMaxChannels - 1, &indexes)) return false;
  out->assign(indexes.begin(), indexes.end());
  return true;
}

// Zero means GSIF has no flag for the rate: 22050 passes the numeric range of 1 to 768000 and is
// refused only after this lookup.
ULONG RateFlag(uint64_t rate) {
  switch (rate) {
    case 44100:
      return gsif::kRate44100;
    case 48000:
      return gsif::kRate48000;
    case 88200:
      return gsif::kRate88200;
    case 96000:
      return gsif::kRate96000;
    case 176400:
      return gsif::kRate176400;
    case 192000:
      return gsif::kRate192000;
    default:
      return 0;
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
  std::vector<std::string> w = zelqbus::SplitTabs(line);
  uint64_t rate = 0, frames = 0;
  if (w.size() != 5 || w[0] != "stream" || !ChannelList(w[1], &request->outputs) ||
      !ChannelList(w[2], &request->inputs) || !zelqbus::ParseDecimal(w[3], 1, 768000, &rate) ||
      !zelqbus::ParseDecimal(w[4], 1, uint64_t{1} << 32, &frames))
    return Refuse("error: stream\\tOUTPUTS\\tINPUTS\\tRATE\\tFRAMES (channels 0-63 by commas or -, frames 1-2^32)\n",
                  request, error);
  request->rateFlag = RateFlag(rate);
  request->frames = frames;
  if (!request->rateFlag) return Refuse("error: no GSIF rate " + w[3] + "\n", request, error);
  // "-" is valid for either list alone, so a line with "-" twice gets this far.
  if (request->outputs.empty() && request->inputs.empty()) return Refuse("error: no channels\n", request, error);
  return true;
}

}  // namespace gsifhost
