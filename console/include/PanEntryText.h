// The text of a channel strip's typed pan entry: what each translated key
// does to it, and the value it commits.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class PanEntryText {
 public:
  // What a key asks of the entry.
  enum Outcome {
    kKeep,    // the text changed or stayed; the entry stays open
    kCancel,  // Escape: close without sending
    kCommit,  // Enter or Tab: send Value() and close
  };

  // Escape (1) cancels; 2 to 4 (Enter, Tab) commit; '-' goes in front of
  // the text; digits and '.' are appended; any other key changes nothing.
  Outcome OnKey(uint16_t key);
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }
  // The committed value: LeadingInteger of the text.
  int32_t Value() const { return LeadingInteger(text_); }

  // Optional leading blanks, an optional sign, then decimal digits up to the
  // first other character; 0 without digits. Saturates at the limits of
  // int32_t instead of overflowing.
  static int32_t LeadingInteger(std::string_view text);

 private:
  std::string text_;
};
