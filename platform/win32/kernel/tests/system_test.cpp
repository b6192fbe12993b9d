// The version the machine reports and the system's error texts.
#include <gtest/gtest.h>

#include <cstring>

#include "windows.h"
#include "zelq/machine.h"

namespace {

// Checks what the simulated machine tells a program about itself: the Windows version and the
// texts of error codes. The version tests store windows.version and windows.servicepack, then read
// them back through the A and W forms of GetVersionEx and through IsWindowsVistaOrGreater; this
// first one stores nothing and so needs settings that still yield the defaults. The FormatMessage
// tests use both a caller's buffer and one the call allocates, which LocalFree releases. Failures
// are recognised by a zero or false result, with the reason in GetLastError.
TEST(Version, DefaultsToWindows10) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwBuildNumber, 19045u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_STREQ(info.szCSDVersion, "");
  EXPECT_TRUE(IsWindowsVistaOrGreater());
}

TEST(Version, ComesFromTheMachineSettings) {
  // Each row gives the two settings and the fields they must produce: "5.1.2600" with "Service
  // Pack 2" yields 5, 1, 2600 and service pack number 2, and an empty service pack yields 0. The
  // Vista check turns true at 6.0, so 5.2 is still below it. Text that is not a version falls back
  // to 10.0.19045.
  struct Case {
    const char* version;
    const char* servicePack;
    DWORD major, minor, build;
    WORD servicePackMajor;
    bool vistaOrGreater;
  } cases[] = {
      {"5.1.2600", "Service Pack 2", 5, 1, 2600, 2, false}, {"5.1.2600", "", 5, 1, 2600, 0, false},
      {"5.2.3790", "Service Pack 1", 5, 2, 3790, 1, false}, {"6.0.6000", "", 6, 0, 6000, 0, true},
      {"4.0.1381", "Service Pack 6", 4, 0, 1381, 6, false}, {"garbage", "", 10, 0, 19045, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    zelq::SetMachineSetting("windows.version", c.version);
    zelq::SetMachineSetting("windows.servicepack", c.servicePack);
    OSVERSIONINFOEXW info{};
    // The size tells the call which record it was given, so it must be set first; here it
    // announces the extended record behind the cast to the basic type.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)));
    EXPECT_EQ(info.dwMajorVersion, c.major);
    EXPECT_EQ(info.dwMinorVersion, c.minor);
    EXPECT_EQ(info.dwBuildNumber, c.build);
    EXPECT_EQ(info.wServicePackMajor, c.servicePackMajor);
    EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(IsWindowsVistaOrGreater(), c.vistaOrGreater);
    // The basic record has no service pack number, only the text, so that is compared here.
    OSVERSIONINFOA basic{};
    basic.dwOSVersionInfoSize = sizeof basic;
    ASSERT_TRUE(GetVersionExA(&basic));
    EXPECT_EQ(strncmp(basic.szCSDVersion, c.servicePack, 128), 0);
  }
}

TEST(Version, RecordOfAnotherSizeIsRefused) {
  OSVERSIONINFOEXA info{};
  // One byte short matches neither the basic nor the extended record. The major version still
  // being 0 afterwards shows that the refused call did not fill it in.
  info.dwOSVersionInfoSize = sizeof info - 1;
  EXPECT_FALSE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(info.dwMajorVersion, 0u);
}

TEST(FormatMessage, SystemTextsEndWithALineBreak) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
  struct Case {
    DWORD code;
    const char* text;
  } cases[] = {
      {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
      {ERROR_FILE_NOT_FOUND, "The file cannot be found.\r\n"},
      {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
      {ERROR_SHARING_VIOLATION, "The file is in use by another process and cannot be accessed.\r\n"},
      {ERROR_NO_MORE_ITEMS, "There are no more data items.\r\n"},
      {0xE0000101u, "The section cannot be found in the INF file.\r\n"},
      // Inserts stay as they are.
      {ERROR_MR_MID_NOT_FOUND, "The text of message number 0x%1 cannot be found in the message file for %2.\r\n"},
  };
  for (const Case& c : cases) {
    char buffer[256];
    // The count leaves out the terminator: "Access is denied." and its line break give 19.
    EXPECT_EQ(FormatMessageA(flags, nullptr, c.code, language, buffer, sizeof buffer, nullptr), strlen(c.text));
    EXPECT_STREQ(buffer, c.text);

    char16_t* allocated = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer, hence
    // the cast, and the size of 0 sets no minimum for the allocation.
    DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, c.code, language,
                             reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(n, strlen(c.text));
    // The expected texts are plain ASCII, so widening them char by char gives the right UTF-16.
    EXPECT_EQ(std::u16string(allocated), std::u16string(c.text, c.text + strlen(c.text)));
    EXPECT_EQ(LocalFree(allocated), nullptr);
  }
}

TEST(FormatMessage, UnknownCodesAndShortBuffers) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // Starts as a non-null value so that the null check below proves the failing call cleared it.
  char16_t* allocated = reinterpret_cast<char16_t*>(1);
  EXPECT_EQ(FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 0xE000020Eu, 0,
                           reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(allocated, nullptr);  // safe to hand to LocalFree
  EXPECT_EQ(LocalFree(allocated), nullptr);

  char small[8];
  // The text needs 20 bytes with its terminator and the buffer has 8; the call fails instead of
  // returning a shortened text.
  EXPECT_EQ(FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(
      FormatMessageA(FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0, small, sizeof small, nullptr),
      0u);  // no source
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Without FORMAT_MESSAGE_IGNORE_INSERTS the outcome depends on the text: the one holding %1 and %2
// is refused in both forms, while one without inserts is returned under the same flags.
TEST(FormatMessage, InsertsAreNeverFilledIn) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM;
  // Asked to fill them in, the call fails rather than read arguments.
  char16_t* allocated = reinterpret_cast<char16_t*>(1);
  EXPECT_EQ(FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_MR_MID_NOT_FOUND, 0,
                           reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(allocated, nullptr);
  char buffer[256] = "untouched";
  EXPECT_EQ(FormatMessageA(flags, nullptr, ERROR_MR_MID_NOT_FOUND, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A text without inserts needs nothing filled in.
  EXPECT_EQ(FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, 0, buffer, sizeof buffer, nullptr),
            strlen("Access is denied.\r\n"));
  EXPECT_STREQ(buffer, "Access is denied.\r\n");
}

}  // namespace
