// UTF-8 <-> UTF-16 for the stand-in's own use (paths, names). The programs'
// ANSI conversions go through MultiByteToWideChar/WideCharToMultiByte.
#pragma once
#include <string>
#include <string_view>

namespace zelq {

std::string Utf8FromUtf16(const char16_t* text);
std::string Utf8FromUtf16(const std::u16string& text);
std::u16string Utf16FromUtf8(const std::string& text);
// Case-insensitive comparison of ASCII letters, as Windows names compare.
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string UpperAscii(std::string s);

// The form in which Windows compares names without regard to case: upper
// case for ASCII and Latin-1 letters (y with diaeresis becomes U+0178),
// which covers the names of this system. The registry stores this form, so
// it must not change.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);
// Whether a and b are the same name without regard to case.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace zelq
