// UTF-8 <-> UTF-16 for the stand-in's own use (paths, names). The programs'
// ANSI conversions go through MultiByteToWideChar/WideCharToMultiByte.
#pragma once
#include <string>

namespace zelq {

std::string Utf8FromUtf16(const char16_t* text);
std::string Utf8FromUtf16(const std::u16string& text);
std::u16string Utf16FromUtf8(const std::string& text);
// Case-insensitive comparison of ASCII letters, as Windows names compare.
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string UpperAscii(std::string s);

}  // namespace zelq
