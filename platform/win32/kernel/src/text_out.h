// Handing texts of the stand-in (UTF-8 inside) to callers' buffers in the
// ANSI or UTF-16 form of the call.
#pragma once
#include <algorithm>
#include <string>

#include "win32/types.h"
#include "zelq/ansi.h"
#include "zelq/text.h"

namespace zelq {

inline std::string CallerText(const std::string& utf8, char) { return AnsiFromUtf8(utf8); }
inline std::u16string CallerText(const std::string& utf8, char16_t) { return Utf16FromUtf8(utf8); }
template <class C>
std::basic_string<C> CallerText(const std::string& utf8) {
  return CallerText(utf8, C{});
}

inline std::string Utf8FromCaller(const char* text) { return Utf8FromAnsi(text); }
inline std::string Utf8FromCaller(const char16_t* text) { return Utf8FromUtf16(text); }

// The protocol of the "get a path" calls: the text and its NUL when they fit,
// answering the length; else the size needed including the NUL, with the
// buffer untouched.
template <class C>
DWORD CopyOrNeeded(const std::basic_string<C>& text, C* buffer, DWORD size) {
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

}  // namespace zelq
