/*
 * Parses and formats the small texts of door requests. ParseIndexList leans on ParseDecimal for
 * each item, so both refuse the same malformed numbers.
 */
#include "zelqbus/door_line.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace zelqbus {

bool ParseDecimal(const std::string& word, uint64_t low, uint64_t high, uint64_t* out) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // Checking the end refuses trailing text such as "12x"; *out is left untouched on failure.
  if (ec != std::errc() || end != word.data() + word.size() || v < low || v > high) return false;
  *out = v;
  return true;
}

bool ParseIndexList(const std::string& text, uint64_t high, std::vector<uint64_t>* out) {
  out->clear();
  for (size_t at = 0;;) {
    size_t comma = text.find(',', at);
    uint64_t index;
    // An empty item fails here, so "", "1,,2" and "1," are all refused. On failure out may hold
    // the indexes read so far.
    if (!ParseDecimal(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), 0, high, &index))
      return false;
    if (std::find(out->begin(), out->end(), index) != out->end()) return false;
    out->push_back(index);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    size_t tab = line.find('\t', at);
    // "a\t\tb" gives "a", "" and "b"; an empty line gives one empty field.
    parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return parts;
    at = tab + 1;
  }
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string DurationText(std::chrono::milliseconds ms) {
  // Only whole seconds are shortened: 30000 becomes "30 s", 1500 stays "1500 ms".
  return ms.count() % 1000 ? std::to_string(ms.count()) + " ms" : std::to_string(ms.count() / 1000) + " s";
}

}  // namespace zelqbus
