/*
 * Turns the command line text into a message, an lParam, a window and a text, in that order. Parse
 * fetches each by position through GetArgument, which splits the whole text on each call, and a
 * missing argument leaves its field at the default.
 */
#include "SetupCommandLine.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

namespace {

// Every argument of the text, whole.
std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> arguments;
  bool inWord = false;
  bool inQuote = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A quote opens an argument only outside a word, and the closing one ends it even when empty:
    // 12 "a b" c"d gives 12, a b and c"d.
    if (inQuote) {
      if (c == '"') {
        arguments.emplace_back(text.substr(start, i - start));
        inQuote = false;
      }
    } else if (inWord) {
      if (c == ' ') {
        arguments.emplace_back(text.substr(start, i - start));
        inWord = false;
      }
    } else if (c == '"') {
      inQuote = true;
      start = i + 1;
    } else if (c != ' ') {
      inWord = true;
      start = i;
    }
  }
  if (inWord || inQuote) arguments.emplace_back(text.substr(start));
  return arguments;
}

}  // namespace

int CountArguments(std::string_view text) { return static_cast<int>(Split(text).size()); }

bool GetArgument(std::string_view text, int index, size_t capacity, std::string* out) {
  std::vector<std::string> arguments = Split(text);
  // capacity leaves room for a terminator, and 0 is refused before the subtraction could wrap. On
  // false, out is untouched.
  if (index < 0 || static_cast<size_t>(index) >= arguments.size() || capacity == 0) return false;
  *out = arguments[static_cast<size_t>(index)].substr(0, capacity - 1);
  return true;
}

int32_t ReadDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // One past the largest int32, so that negating it still reaches the smallest. Capping at each
  // digit keeps long numbers from overflowing int64: "3000000000" stops at 2147483648 and is then
  // clamped to 2147483647.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  if (negative) value = -value;
  value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(value);
}

SetupCommandLine SetupCommandLine::Parse(std::string_view commandLine) {
  // Numbers are read from at most 19 characters, the text from at most 99.
  constexpr size_t kNumberCapacity = 20;
  constexpr size_t kTextCapacity = 100;
  SetupCommandLine line;
  std::string argument;
  if (GetArgument(commandLine, 0, kNumberCapacity, &argument)) {
    const int32_t message = ReadDecimal(argument);
    if (IsBroadcastable(message)) line.message = static_cast<UINT>(message);
  }
  if (GetArgument(commandLine, 1, kNumberCapacity, &argument))
    line.lParam = static_cast<LPARAM>(static_cast<INT_PTR>(ReadDecimal(argument)));
  if (GetArgument(commandLine, 2, kNumberCapacity, &argument)) {
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(ReadDecimal(argument)));
    // A number that names no existing window becomes null.
    line.window = window && ::IsWindow(window) ? window : nullptr;
  }
  if (GetArgument(commandLine, 3, kTextCapacity, &argument)) line.text = argument;
  return line;
}
