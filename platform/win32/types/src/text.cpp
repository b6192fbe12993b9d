/*
 * Converts text between UTF-16 and UTF-8 and compares names without regard to case. Both
 * converters decode one code point at a time, put U+FFFD where a sequence is broken and carry on,
 * so neither reports an error. The 16-bit comparison folds ASCII and Latin-1 letters, while the
 * byte-string one folds ASCII letters alone. Nothing here keeps state between calls.
 */
#include "zelq/text.h"

namespace zelq {

std::string Utf8FromUtf16(const std::u16string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    // The size test must precede the reads of in[i + 1]; a high surrogate at the very end falls
    // through to the replacement branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Null gives an empty string; otherwise the text ends at its first zero unit.
std::string Utf8FromUtf16(const char16_t* text) { return text ? Utf8FromUtf16(std::u16string(text)) : std::string(); }

std::u16string Utf16FromUtf8(const std::string& in) {
  std::u16string out;
  for (size_t i = 0; i < in.size();) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    uint32_t c;
    int extra;
    if (b < 0x80) {
      c = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= in.size() || (static_cast<unsigned char>(in[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
    }
    if (!ok) {
      out += u'\uFFFD';
      // Skips the lead byte alone, so the bytes after it are decoded afresh: E2 82 41 gives U+FFFD
      // twice, then 'A'.
      ++i;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Bytes from 0x80 up must match exactly, so an accented letter in UTF-8 differs from its capital.
bool EqualsNoCase(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  // Latin-1 letters, but not the division sign among them.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  // Subtracting 0x20 would give 0xDF, the sharp s; this capital lies outside Latin-1.
  if (c == 0xFF) return 0x178;
  return c;
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = FoldCase(c);
  return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so different lengths can't match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace zelq
