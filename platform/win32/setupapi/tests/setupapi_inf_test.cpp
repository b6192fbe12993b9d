// INF files through the SetupAPI calls: syntax, string replacement, the
// size protocol of the field reads, errors, classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setupapi_fixture.h"
#include "win32/setupapi.h"
#include "windows.h"
#include "zelq/guid.h"
#include "zelq/text.h"

using zelq::testing::WriteMachineFile;

namespace {

// Reads a whole line through the size query, then the fetch.
std::vector<std::string> Fields(const INFCONTEXT& context) {
  std::vector<std::string> out;
  // Field 0 is the key, so the loop includes the field count itself. A line with two values gives
  // three entries, and a line without a key gives "" first.
  for (DWORD i = 0; i <= SetupGetFieldCount(&context); ++i) {
    DWORD size = 0;
    EXPECT_TRUE(SetupGetStringFieldW(&context, i, nullptr, 0, &size));
    // The reported size counts the terminating NUL, which is why the last unit must be NUL and is
    // dropped before comparing. The '?' filler makes a terminator that was never written show up
    // as a failure.
    std::u16string text(size, u'?');
    DWORD again = 0;
    EXPECT_TRUE(SetupGetStringFieldW(&context, i, text.data(), size, &again));
    EXPECT_EQ(again, size);
    EXPECT_EQ(text.back(), u'\0');
    text.pop_back();
    out.push_back(zelq::Utf8FromUtf16(text));
  }
  return out;
}

// Passes no class, so the INF's class is not checked. Failure is INVALID_HANDLE_VALUE rather than
// null, and a handle that opens is closed by the caller.
HINF Open(const char* path, DWORD style = INF_STYLE_WIN4, UINT* errorLine = nullptr) {
  return SetupOpenInfFileW(zelq::Utf16FromUtf8(path).c_str(), nullptr, style, errorLine);
}

// Each line under [Models] exercises one parsing rule, and the first test expects the lines in
// this order. [Strings] spells desc in lower case while the line uses %Desc%, and it has no entry
// for Unknown.
constexpr char kSample[] =
    "; a comment line\r\n"
    "[version]\r\n"
    "Signature = \"$Windows NT$\"   ; trailing comment\r\n"
    "Class=System\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Maker% = Models\r\n"
    "\r\n"
    "[Models]\r\n"
    "%Desc% = Install, ID_ONE , \"  spaced, \"\"quoted\"\" ; kept \" , %Unknown%, 100%%\r\n"
    "lone field, second\r\n"
    "Joined = first, \\\r\n"
    "   second\r\n"
    "Empty =\r\n"
    "TrailingComma = a,\r\n"
    "\r\n"
    "[Strings]\r\n"
    "Maker = \"ZELQ Audio\"\r\n"
    "desc = Bus, with a comma\r\n";

TEST(InfFile, LinesFieldsQuotesAndStrings) {
  WriteMachineFile("C:\\Pkg\\sample.inf", kSample);
  HINF inf = Open("C:\\Pkg\\sample.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);

  INFCONTEXT c{};
  // The section is written [Manufacturer], so this also checks that section names match without
  // regard to case.
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"MANUFACTURER", nullptr, &c));
  EXPECT_EQ(Fields(c), (std::vector<std::string>{"ZELQ Audio", "Models"}));

  ASSERT_TRUE(SetupFindFirstLineW(inf, u"Models", nullptr, &c));
  // The key stays one field although its replacement holds a comma, so strings are put in after
  // the line is split. Inside quotes the outer blanks and the semicolon survive and a doubled
  // quote becomes one. An unknown %name% stays as written, and %% becomes a single %.
  EXPECT_EQ(Fields(c), (std::vector<std::string>{"Bus, with a comma", "Install", "ID_ONE",
                                                 "  spaced, \"quoted\" ; kept ", "%Unknown%", "100%"}));
  // The same context serves as input and output, so the walk moves forward in place.
  ASSERT_TRUE(SetupFindNextLine(&c, &c));
  EXPECT_EQ(Fields(c), (std::vector<std::string>{"", "lone field", "second"}));
  ASSERT_TRUE(SetupFindNextLine(&c, &c));
  EXPECT_EQ(Fields(c), (std::vector<std::string>{"Joined", "first", "second"}));
  ASSERT_TRUE(SetupFindNextLine(&c, &c));
  // "Empty =" has a key and no values, so the count is 0 and not one empty field.
  EXPECT_EQ(SetupGetFieldCount(&c), 0u);
  ASSERT_TRUE(SetupFindNextLine(&c, &c));
  // The comma after "a" opens a second value, which is empty.
  EXPECT_EQ(Fields(c), (std::vector<std::string>{"TrailingComma", "a", ""}));
  // The walk ends with its section. It must not run on into [Strings], which follows in the file.
  EXPECT_FALSE(SetupFindNextLine(&c, &c));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);

  // Keys match without regard to case too. Entry 2 is the text after the backslash, so the
  // continued line was joined before it was split.
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"Models", u"joined", &c));
  EXPECT_EQ(Fields(c)[2], "second");
  // A missing key in a section that exists and a missing section give different errors, so callers
  // can tell the two apart.
  EXPECT_FALSE(SetupFindFirstLineW(inf, u"Models", u"NoSuchKey", &c));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  EXPECT_FALSE(SetupFindFirstLineW(inf, u"NoSuchSection", nullptr, &c));
  EXPECT_EQ(GetLastError(), ERROR_SECTION_NOT_FOUND);
  SetupCloseInfFile(inf);
}

TEST(InfFile, FieldSizeProtocol) {
  WriteMachineFile("C:\\Pkg\\sample.inf", kSample);
  HINF inf = Open("C:\\Pkg\\sample.inf");
  INFCONTEXT c{};
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"Manufacturer", nullptr, &c));
  DWORD size = 0;
  // A null buffer with size 0 is a pure query: it succeeds and only reports the size.
  ASSERT_TRUE(SetupGetStringFieldW(&c, 0, nullptr, 0, &size));
  EXPECT_EQ(size, 11u);  // the key "ZELQ Audio" and its NUL

  char16_t buffer[16];
  // The filler shows whether a failing read has touched the buffer.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  DWORD required = 0;
  // Ten units would hold the text but not its NUL, so the read fails, still reports 11 and leaves
  // the buffer as it was.
  EXPECT_FALSE(SetupGetStringFieldW(&c, 0, buffer, 10, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, 11u);
  EXPECT_EQ(buffer[0], u'#');
  // Exactly 11 units are enough, and the pointer for the required size may be null.
  ASSERT_TRUE(SetupGetStringFieldW(&c, 0, buffer, 11, nullptr));
  EXPECT_EQ(std::u16string(buffer), u"ZELQ Audio");

  // The line has the key and one value, fields 0 and 1. Index 2 is past the end, which is a bad
  // parameter and not an empty field.
  EXPECT_FALSE(SetupGetStringFieldW(&c, 2, buffer, 16, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetupCloseInfFile(inf);
}

TEST(InfFile, OpenFailures) {
  struct Case {
    const char* name;
    const char* text;  // null: a section name of 256 characters
    DWORD style;
    DWORD error;
    UINT line;
  } cases[] = {
      {"no section", "key=value\r\n[Version]\r\n", INF_STYLE_WIN4, ERROR_EXPECTED_SECTION_NAME, 1},
      {"open bracket", "[Version]\r\nSignature=\"$Windows NT$\"\r\n\r\n[Broken\r\n", INF_STYLE_WIN4,
       ERROR_BAD_SECTION_NAME_LINE, 4},
      {"long section", nullptr, INF_STYLE_WIN4, ERROR_SECTION_NAME_TOO_LONG, 1},
      {"old style", "[Version]\r\nSignature=\"$Windows 3.1$\"\r\n", INF_STYLE_WIN4, ERROR_WRONG_INF_STYLE, 0},
      {"no version", "[Models]\r\na=b\r\n", INF_STYLE_WIN4, ERROR_WRONG_INF_STYLE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text ? c.text : "[" + std::string(256, 'S') + "]\r\n";
    WriteMachineFile("C:\\Pkg\\case.inf", text);
    UINT line = 0;
    HINF inf = Open("C:\\Pkg\\case.inf", c.style, &line);
    EXPECT_EQ(inf, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.line) {
      EXPECT_EQ(line, c.line);
    }
  }
  // C:\Pkg exists by now because the cases wrote into it, so only the file is missing here. In the
  // next call the folder is missing as well, which is a different error.
  EXPECT_EQ(Open("C:\\Pkg\\absent.inf"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Open("C:\\NoFolder\\x.inf"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WriteMachineFile("C:\\Pkg\\media.inf", zelq::testing::PackageInf("X", "01/01/2024", "MEDIA"));
  // The file is a MEDIA package, so asking for class System is refused even though the INF itself
  // is well formed.
  EXPECT_EQ(SetupOpenInfFileW(u"C:\\Pkg\\media.inf", u"System", INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_MISMATCH);
}

TEST(InfFile, BareNamesComeFromTheInfFolderAndUtf16IsRead) {
  // The text starts with a byte order mark. The loop writes each unit low byte first, so the file
  // begins FF FE and é (U+00E9) becomes E9 00.
  std::u16string text = u"\uFEFF[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\nWide=\u00e9t\u00e9\r\n";
  std::string bytes;
  for (char16_t ch : text) {
    bytes += static_cast<char>(ch & 0xFF);
    bytes += static_cast<char>(ch >> 8);
  }
  WriteMachineFile("C:\\Windows\\INF\\wide.inf", bytes);
  // The name has no folder, so it has to be looked up in C:\Windows\INF, where the file was just
  // written.
  HINF inf = Open("wide.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT c{};
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"S", nullptr, &c));
  // C3 A9 is é in UTF-8. The "t" is no hex digit, so it ends the escape before it.
  EXPECT_EQ(Fields(c), (std::vector<std::string>{"Wide", "\xC3\xA9t\xC3\xA9"}));
  SetupCloseInfFile(inf);
}

TEST(InfClass, NameAndGuidFromTheInfAndTheClassTable) {
  WriteMachineFile("C:\\Pkg\\with.inf", zelq::testing::PackageInf("X"));
  // This INF names a class but gives no GUID for it, and the next one has neither.
  WriteMachineFile("C:\\Pkg\\without.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=system\r\n");
  WriteMachineFile("C:\\Pkg\\none.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n");

  GUID guid{};
  char16_t name[64];
  DWORD required = 0;
  ASSERT_TRUE(SetupDiGetINFClassW(u"C:\\Pkg\\with.inf", &guid, name, 64, &required));
  EXPECT_EQ(std::u16string(name), u"System");
  EXPECT_EQ(required, 7u);
  GUID system{};
  ASSERT_TRUE(zelq::ParseGuid("{4D36E97D-E325-11CE-BFC1-08002BE10318}", &system));
  EXPECT_EQ(guid, system);

  ASSERT_TRUE(SetupDiGetINFClassW(u"C:\\Pkg\\without.inf", &guid, name, 64, nullptr));
  // A missing class GUID is no failure: the call succeeds with GUID_NULL, and the caller looks the
  // GUID up by name, as the next step does.
  EXPECT_EQ(guid, GUID_NULL);
  GUID list[2]{};
  // `name` still holds what the last call filled in, from a file that spells the class in lower
  // case.
  ASSERT_TRUE(SetupDiClassGuidsFromNameW(name, list, 2, &required));
  EXPECT_EQ(required, 1u);
  EXPECT_EQ(list[0], system);

  // Six units hold "System" without its NUL. The call fails and reports 7.
  EXPECT_FALSE(SetupDiGetINFClassW(u"C:\\Pkg\\with.inf", &guid, name, 6, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, 7u);

  EXPECT_FALSE(SetupDiGetINFClassW(u"C:\\Pkg\\none.inf", &guid, name, 64, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATED_CLASS);

  // A name no class has: success with nothing found.
  ASSERT_TRUE(SetupDiClassGuidsFromNameW(u"NoSuchClass", list, 2, &required));
  EXPECT_EQ(required, 0u);
  // A list too small for the matches is an error, unlike a name with no matches. The required size
  // counts GUIDs, here one.
  EXPECT_FALSE(SetupDiClassGuidsFromNameW(u"MEDIA", list, 0, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, 1u);
}

}  // namespace
