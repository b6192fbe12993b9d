#include "win32/codepage.h"

#include <cstring>

#include "win32/errors.h"
#include "zelq/ansi.h"
#include "zelq/text.h"

namespace zelq {
namespace {

// 0x80-0x9F of Windows-1252; the unassigned bytes keep their C1 value, as
// the platform's own table does, so every byte survives a round trip.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t CharFromAnsi(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighBlock[byte - 0x80] : static_cast<char16_t>(byte);
}

int AnsiFromChar(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (kHighBlock[i] == c) return 0x80 + i;
  return -1;
}

std::u16string Utf16FromAnsi(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char b : text) out += CharFromAnsi(static_cast<unsigned char>(b));
  return out;
}

std::string AnsiFromUtf16(std::u16string_view text, char replacement, bool* usedReplacement) {
  std::string out;
  out.reserve(text.size());
  bool used = false;
  for (char16_t c : text) {
    int b = AnsiFromChar(c);
    used |= b < 0;
    out += b < 0 ? replacement : static_cast<char>(b);
  }
  if (usedReplacement) *usedReplacement = used;
  return out;
}

namespace {
// Plain ASCII reads the same in both: the program's own texts, mostly,
// converted by the hundred as a window is built.
bool Ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

std::string Utf8FromAnsi(std::string_view text) {
  return Ascii(text) ? std::string(text) : Utf8FromUtf16(Utf16FromAnsi(text));
}
std::string AnsiFromUtf8(std::string_view text) {
  return Ascii(text) ? std::string(text) : AnsiFromUtf16(Utf16FromUtf8(std::string(text)));
}

}  // namespace zelq

namespace {

bool KnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == 1252 || codePage == CP_UTF8; }

// Hands a converted text to the caller under the size-query protocol.
template <class C>
int Deliver(const std::basic_string<C>& converted, C* out, int outCount) {
  int needed = static_cast<int>(converted.size());
  // A size of 0 asks for the size needed. Too small a buffer is filled as far
  // as it goes and still fails with 0: callers must not use the part written.
  if (outCount == 0) return needed;
  if (needed > outCount) {
    memcpy(out, converted.data(), static_cast<size_t>(outCount) * sizeof(C));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(out, converted.data(), static_cast<size_t>(needed) * sizeof(C));
  return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR text, int count, LPWSTR out, int outCount) {
  if (!KnownCodePage(codePage) || !text || count == 0 || count < -1 || outCount < 0 || (outCount > 0 && !out) ||
      static_cast<const void*>(text) == static_cast<const void*>(out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted too and counted in the answer; with
  // an explicit count the result has no terminator unless the input did.
  std::string_view in(text, count == -1 ? strlen(text) + 1 : static_cast<size_t>(count));
  std::u16string converted = codePage == CP_UTF8 ? zelq::Utf16FromUtf8(std::string(in)) : zelq::Utf16FromAnsi(in);
  return Deliver(converted, out, outCount);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR text, int count, LPSTR out, int outCount,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!KnownCodePage(codePage) || !text || count == 0 || count < -1 || outCount < 0 || (outCount > 0 && !out) ||
      static_cast<const void*>(text) == static_cast<const void*>(out) ||
      // UTF-8 can express every character, so asking it for a default
      // character is an error, not a no-op.
      (codePage == CP_UTF8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  if (count == -1) {
    while (text[length]) ++length;
    ++length;
  } else {
    length = static_cast<size_t>(count);
  }
  std::u16string_view in(text, length);
  std::string converted;
  if (codePage == CP_UTF8) {
    converted = zelq::Utf8FromUtf16(std::u16string(in));
  } else {
    bool used = false;
    converted = zelq::AnsiFromUtf16(in, defaultChar ? *defaultChar : '?', &used);
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  }
  return Deliver(converted, out, outCount);
}
