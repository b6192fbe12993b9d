// The setup program's command line:
//   Quimbrel [message [lParam [window [text]]]]
// The result is posted as `message` to every top-level window when the
// dialog ends, with the result as wParam and `lParam` as lParam.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "windows.h"

// The program's own argument splitter: only the space separates; a double
// quote opening an argument quotes it up to the next double quote (spaces
// included, the text between the quotes, possibly empty, is the argument);
// inside an unquoted word a double quote is an ordinary character. Answers
// how many arguments the text holds.
int CountArguments(std::string_view text);
// Argument `index` (0-based) cut to capacity - 1 characters; false when
// there is no such argument.
bool GetArgument(std::string_view text, int index, size_t capacity, std::string* out);

// A decimal number as the C runtime's atoi reads it (leading blanks, a
// sign, digits; none gives 0), held to the 32-bit range.
int32_t ReadDecimal(std::string_view text);

struct SetupCommandLine {
  UINT message = 0;       // 0: no result broadcast
  LPARAM lParam = 0;      // sign-extended
  HWND window = nullptr;  // null unless it names a window
  std::string text;       // at most 99 characters

  // Only registered window messages (0xC000-0xFFFF) are broadcast: a number
  // from the command line must not reach every window as a system message.
  static bool IsBroadcastable(int32_t message) { return message >= 0xC000 && message <= 0xFFFF; }

  static SetupCommandLine Parse(std::string_view commandLine);
};
