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

// The machine's ANSI code page (Windows-1252) <-> UTF-16, byte for unit.
// Characters the code page lacks become '?'.
std::u16string Utf16FromAnsi(const char* bytes, size_t count);
std::string AnsiFromUtf16(const char16_t* text, size_t count);

}  // namespace zelq
