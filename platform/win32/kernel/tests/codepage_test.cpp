// Conversions between UTF-16 and the ANSI code page (Windows-1252) or UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "windows.h"
#include "zelq/ansi.h"

namespace {

// The explicit count of 1 converts just this byte, so even byte 0 is treated as a character and
// not as a terminator.
char16_t Wide(unsigned char byte) {
  char in = static_cast<char>(byte);
  char16_t out = 0;
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, &in, 1, &out, 1), 1);
  return out;
}

TEST(CodePage, AnsiIsWindows1252AndEveryByteRoundTrips) {
  // 0x81 and 0x8D have no printable character in this code page and map to the control characters
  // of the same value. Without that, the loop over all 256 bytes could not get them back.
  struct Case {
    unsigned char byte;
    char16_t character;
  } cases[] = {
      {0x41, u'A'},      {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x85, u'\u2026'}, {0x8A, u'\u0160'}, {0x8D, u'\u008D'},
      {0x92, u'\u2019'}, {0x99, u'\u2122'}, {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
  };
  for (const Case& c : cases) EXPECT_EQ(Wide(c.byte), c.character) << std::hex << int(c.byte);

  for (int b = 0; b < 256; ++b) {
    char16_t w = Wide(static_cast<unsigned char>(b));
    char back = 0;
    // Starts as TRUE so that the check below proves the call stored FALSE.
    BOOL used = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, &w, 1, &back, 1, nullptr, &used), 1);
    EXPECT_EQ(static_cast<unsigned char>(back), b);
    EXPECT_FALSE(used);
  }
}

TEST(CodePage, CharactersTheCodePageLacksBecomeTheDefault) {
  const char16_t text[] = u"A\u0100B\U0001F600\u20AC";  // the emoji is two units
  char out[16] = {};
  BOOL used = FALSE;
  // Seven bytes: A, ? for U+0100, B, two ? for the surrogate pair, 0x80 for the euro sign, and the
  // NUL.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, &used), 7);
  EXPECT_STREQ(out, "A?B??\x80");
  EXPECT_TRUE(used);
  // With a count of 2 no NUL is written and the earlier result remains behind it, so the
  // comparison takes exactly two bytes.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 2, out, sizeof out, "#", nullptr), 2);
  EXPECT_EQ(std::string(out, 2), "A#");
}

TEST(CodePage, SizeQueriesAndShortBuffers) {
  // -1 counts the NUL and converts it; an explicit count does not add one.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
  // Two bytes for U+00E9, three for U+20AC and one for the NUL.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9\u20AC", -1, nullptr, 0, nullptr, nullptr), 6);

  // n characters are n bytes in the ANSI code page.
  std::u16string name(255, u'\u00E9');
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr), 256);

  // One short of the four units that "abc" needs with its NUL.
  char16_t wide[3];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char narrow[3];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The same three-byte buffer is enough here, because an explicit count of 3 asks for no NUL.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, narrow, 3, nullptr, nullptr), 3);
}

TEST(CodePage, Utf8BothWays) {
  const char utf8[] = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € and an emoji
  char16_t wide[8];
  // One unit each for U+00E9 and U+20AC, two for the emoji and one for the NUL; the way back gives
  // 2 + 3 + 4 + 1 = 10 bytes.
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 8), 5);
  EXPECT_EQ(std::u16string(wide), u"\u00E9\u20AC\U0001F600");
  char back[16];
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, sizeof back, nullptr, nullptr), 10);
  EXPECT_STREQ(back, utf8);

  // The literal is split because "\xFFb" would be read as one hex escape that swallows the b.
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0,
                                "a\xFF"
                                "b",
                                3, wide, 8),
            3);  // invalid byte
  EXPECT_EQ(wide[1], u'\uFFFD');
}

// The stand-in's own UTF-8 <-> ANSI helpers, with their shortcut for plain
// ASCII: each text against its counterpart.
TEST(CodePage, Utf8AndAnsiHelpers) {
  // The text with an embedded NUL needs the explicit length 3; built from a plain literal it would
  // end after the a.
  const struct {
    std::string utf8, ansi;
  } cases[] = {
      {"", ""},
      {"Fader 1", "Fader 1"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"Caf\xC3\xA9", "Caf\xE9"},
      {"\xE2\x82\xAC 5", "\x80 5"},
      {"x\xF0\x9F\x98\x80", "x??"},  // lacking: one replacement per UTF-16 unit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zelq::AnsiFromUtf8(c.utf8), c.ansi) << c.utf8;
    // A replaced character cannot be recovered, so texts containing ? are checked in one direction
    // only.
    if (c.ansi.find('?') == std::string::npos) {
      EXPECT_EQ(zelq::Utf8FromAnsi(c.ansi), c.utf8) << c.utf8;
    }
  }
}

TEST(CodePage, RefusedArguments) {
  char16_t wide[4];
  char narrow[4];
  BOOL used;
  // The calls run in order while the array is being initialised; the loop then only compares their
  // stored results.
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"zero count", MultiByteToWideChar(CP_ACP, 0, "a", 0, wide, 4)},
      {"null text", MultiByteToWideChar(CP_ACP, 0, nullptr, -1, wide, 4)},
      {"negative size", MultiByteToWideChar(CP_ACP, 0, "a", -1, wide, -2)},
      {"unknown code page", MultiByteToWideChar(437, 0, "a", -1, wide, 4)},
      {"no output buffer", WideCharToMultiByte(CP_ACP, 0, u"a", -1, nullptr, 4, nullptr, nullptr)},
      {"default char with UTF-8", WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 4, nullptr, &used)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what;
  // Reads the error that stands after all six calls, not one error per case.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
