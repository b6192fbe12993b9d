// The ANSI code page (Windows-1252) for the stand-in's own use: the "A" forms
// of the calls take and give ANSI text and work in UTF-16 or UTF-8 inside.
#pragma once
#include <string>
#include <string_view>

namespace zelq {

char16_t CharFromAnsi(unsigned char byte);
// The byte for a character, or -1 when Windows-1252 lacks it.
int AnsiFromChar(char16_t c);

std::u16string Utf16FromAnsi(std::string_view text);
// Characters the code page lacks become the replacement (one per UTF-16
// unit); *usedReplacement tells whether that happened.
std::string AnsiFromUtf16(std::u16string_view text, char replacement = '?', bool* usedReplacement = nullptr);
std::string Utf8FromAnsi(std::string_view text);
std::string AnsiFromUtf8(std::string_view text);

}  // namespace zelq
