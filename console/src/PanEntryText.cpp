/*
 * Collects typed keys into a pan entry and reads the whole number at the start of a text. OnKey
 * tells the caller whether to keep editing, commit or cancel.
 */
#include "PanEntryText.h"

#include <limits>

namespace {

constexpr uint16_t kEscape = 1;
constexpr uint16_t kFirstCommitKey = 2;  // Enter
constexpr uint16_t kLastCommitKey = 4;   // Tab

}  // namespace

PanEntryText::Outcome PanEntryText::OnKey(uint16_t key) {
  if (key == kEscape) return kCancel;
  if (key >= kFirstCommitKey && key <= kLastCommitKey) return kCommit;
  // A minus goes to the front wherever it is typed, so "12" followed by '-' becomes "-12".
  if (key == '-')
    text_.insert(text_.begin(), '-');
  else if ((key >= '0' && key <= '9') || key == '.')
    text_.push_back(static_cast<char>(key));
  return kKeep;
}

// The text has no length limit, so the digits are summed with saturation.
int32_t PanEntryText::LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // The cap is one above the largest int32_t, because -2147483648 is valid; a positive value is
    // cut to 2147483647 below. Capping at each digit keeps the sum from overflowing. Reading stops
    // at the first non-digit, so "12.7" gives 12.
    if (magnitude > kMax + 1) magnitude = kMax + 1;
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return static_cast<int32_t>(magnitude > kMax ? kMax : magnitude);
}
