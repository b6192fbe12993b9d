/*
 * Turns one text line into at most one call on the host, and the outcome into an answer line. The
 * verb and the word count are checked together and every number is parsed before the host is
 * touched, so a malformed line never reaches it. A host that turns the call down gives "refused";
 * a line that cannot be parsed gives "bad request".
 */
#include "SurfaceRequests.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace zelqsurface {
namespace {

using DorvelPlugInApi::SurfaceParameter;

// Whole decimal numbers that fit the record's fields, nothing else.
bool Numbers(const std::vector<std::string>& words, size_t from, std::vector<long>* out) {
  for (size_t i = from; i < words.size(); ++i) {
    const char* text = words[i].c_str();
    char* end = nullptr;
    // A successful strtol leaves errno as it was, so an older error would look like an overflow
    // here.
    errno = 0;
    long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return false;
    out->push_back(n);
  }
  return true;
}

}  // namespace

std::string CarryOut(DorvelPlugInApi::DorvelPlugInHost& host, const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<long> n;
  const bool set = !words.empty() && words[0] == "set" && words.size() == 6;
  const bool get = !words.empty() && words[0] == "get" && words.size() == 5;
  if ((!set && !get) || !Numbers(words, 1, &n)) return "bad request";

  SurfaceParameter p{};
  p.scope = static_cast<uint32_t>(n[0]);
  p.kind = static_cast<uint32_t>(n[1]);
  p.bus = static_cast<int32_t>(n[2]);
  p.channel = static_cast<int32_t>(n[3]);
  if (set) {
    p.value = static_cast<int32_t>(n[4]);
    return host.SetParameter(&p) ? "ok" : "refused";
  }
  if (!host.GetParameter(&p)) return "refused";
  std::string answer = "ok " + std::to_string(p.value);
  // The text may fill its whole array without a closing zero, so the array's size bounds the
  // search.
  size_t length = strnlen(p.text, sizeof p.text);
  if (length) answer += " " + std::string(p.text, length);
  return answer;
}

}  // namespace zelqsurface
