// Names without regard to case: the one folding every name space uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setupapi_fixture.h"
#include "win32/setupapi.h"
#include "windows.h"
#include "zelq/paths.h"
#include "zelq/text.h"
#include "zelq_test.h"

namespace {

TEST(CaseFolding, LettersFoldToUpperCase) {
  struct Case {
    char16_t in, out;
  } cases[] = {
      {u'a', u'A'},   {u'z', u'Z'},   {u'A', u'A'},     {u'`', u'`'},  // the neighbours of the
      {u'{', u'{'},   {u'0', u'0'},   {u'\\', u'\\'},                  // ASCII letters stay
      {0xE0, 0xC0},   {0xE9, 0xC9},   {0xFE, 0xDE},     {0xF7, 0xF7},  // the division sign stays
      {0xDF, 0xDF},   {0xB5, 0xB5},   {0xFF, 0x178},                   // sharp s and micro stay
      {0x178, 0x178}, {0x101, 0x101}, {0x20AC, 0x20AC},
  };
  for (const Case& c : cases) EXPECT_EQ(zelq::FoldCase(c.in), c.out) << std::hex << int{c.in};
  EXPECT_EQ(zelq::FoldCase(std::u16string_view(u"Caf\u00e9 \u00ff!")), u"CAF\u00c9 \u0178!");
}

TEST(CaseFolding, NamesCompareWithoutCase) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool same;
  } cases[] = {
      {u"Strings", u"STRINGS", true},  {u"caf\u00e9", u"CAF\u00c9", true},
      {u"\u00ff", u"\u0178", true},    {u"", u"", true},
      {u"abc", u"abcd", false},        {u"abcd", u"abc", false},
      {u"a\u00f7", u"A\u00d7", false},  // division and multiplication signs differ
      {u"x@", u"X`", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zelq::EqualsNoCase(c.a, c.b), c.same) << zelq::Utf8FromUtf16(c.a);
    EXPECT_EQ(zelq::EqualsNoCase(c.b, c.a), c.same) << zelq::Utf8FromUtf16(c.b);
  }
}

// A name with Latin-1 letters, written one way and looked up the other, in
// every place that finds names without regard to case.
constexpr char16_t kWritten[] = u"Caf\u00e9 \u00ff";
constexpr char16_t kLookedUp[] = u"CAF\u00c9 \u0178";

TEST(CaseFolding, EveryNameSpaceFoldsAlike) {
  std::string written = zelq::Utf8FromUtf16(kWritten);
  std::string lookedUp = zelq::Utf8FromUtf16(kLookedUp);

  HKEY created = nullptr, opened = nullptr;
  std::u16string keyPath = std::u16string(u"Software\\") + kWritten;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
      ERROR_SUCCESS);
  keyPath = std::u16string(u"SOFTWARE\\") + kLookedUp;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
  RegCloseKey(opened);
  RegCloseKey(created);

  std::filesystem::path folder = zelq::testing::Root() / "drive_c" / written;
  std::filesystem::create_directories(folder);
  EXPECT_EQ(zelq::HostPathFromWindows("C:\\" + lookedUp), folder.string());

  // The INF is in the ANSI code page: é is 0xE9, ÿ is 0xFF.
  zelq::testing::WriteMachineFile("C:\\Pkg\\fold.inf",
                                  "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Caf\xe9 \xff]\r\nkey=value\r\n");
  HINF inf = SetupOpenInfFileW(u"C:\\Pkg\\fold.inf", nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT line{};
  EXPECT_TRUE(SetupFindFirstLineW(inf, kLookedUp, nullptr, &line));
  SetupCloseInfFile(inf);

  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = kWritten;
  ASSERT_NE(RegisterClassW(&cls), 0);
  EXPECT_TRUE(UnregisterClassW(kLookedUp, cls.hInstance));
}

}  // namespace
