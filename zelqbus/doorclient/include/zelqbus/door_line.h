// The words of a door's request line, as every door and the front panel
// read them.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zelqbus {

// A decimal number within [low, high]; text, signs and overflow are
// refused rather than thrown.
bool ParseDecimal(const std::string& word, uint64_t low, uint64_t high, uint64_t* out);

// Indexes 0 to `high` apart by commas, none twice.
bool ParseIndexList(const std::string& text, uint64_t high, std::vector<uint64_t>* out);

// The fields of a line apart by tabs (names may hold blanks), empty ones
// included.
std::vector<std::string> SplitTabs(const std::string& line);

// The words of a line apart by blanks.
std::vector<std::string> SplitWords(const std::string& line);

// A length of time as a door's texts say it: "5 s", "250 ms".
std::string DurationText(std::chrono::milliseconds ms);

}  // namespace zelqbus
