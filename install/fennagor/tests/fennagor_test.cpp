// The console launcher: the folder it takes from ConsolePath, and the exact
// command line the console is started with.
#include "fennagor/fennagor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "install/console_path.h"
#include "install_fixture.h"
#include "win32/registered_messages.h"
#include "process_fixture.h"
#include "zelq/machine.h"
#include "zelq/process.h"
#include "zelq/text.h"
#include "zelq_test.h"

namespace {

// Writes the ConsolePath key's default value as these exact bytes.
void StoreConsolePath(REGSAM view, DWORD type, const std::string& bytes) {
  // A failed ASSERT_EQ leaves only this helper; the calling test goes on.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, installers::kConsolePathKey, 0, nullptr, 0, KEY_SET_VALUE | view,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The W call stores the bytes unconverted, so text must come as UTF-16. The length is passed as
  // it is, which lets a case leave out the terminator.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// For values stored unterminated: one UTF-16 unit, two bytes, comes off the end, so u"ZELQ\" gives
// 10 bytes.
std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes = zelq::testing::TextBytes(text);
  return bytes.substr(0, bytes.size() - 2);  // without the terminator
}

// Reads the name=value lines into a map, splitting each at its first '=', so that a value may
// itself hold one.
std::map<std::string, std::string> ConsoleStart() {
  std::istringstream in(zelq::testing::FileContent(zelq::testing::Root() / "console.started"));
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

TEST(ConsoleFolder, FromConsolePath) {
  // 3 + 255 + 1 = 259 characters, the longest path that fits MAX_PATH (260) with its terminator.
  std::u16string long259 = u"C:\\" + std::u16string(255, u'z') + u"\\";
  struct Case {
    const char* name;
    REGSAM view;  // where the value is; 0 with type 0: no value at all
    DWORD type;
    std::string bytes;
    std::string folder;  // empty: nothing started
  } cases[] = {
      {"no key", 0, 0, "", ""},
      {"terminated", KEY_WOW64_32KEY, REG_SZ, zelq::testing::TextBytes(u"C:\\Windows\\ZELQ\\"), "C:\\Windows\\ZELQ\\"},
      {"without terminator", KEY_WOW64_32KEY, REG_SZ, Utf16Bytes(u"C:\\Windows\\ZELQ\\"), "C:\\Windows\\ZELQ\\"},
      {"without backslash", KEY_WOW64_32KEY, REG_SZ, Utf16Bytes(u"C:\\Windows\\ZELQ"), "C:\\Windows\\ZELQ\\"},
      {"259 characters", KEY_WOW64_32KEY, REG_SZ, Utf16Bytes(long259), zelq::Utf8FromUtf16(long259)},
      {"network folder", KEY_WOW64_32KEY, REG_SZ, Utf16Bytes(u"\\\\server\\share\\ZELQ\\"),
       "\\\\server\\share\\ZELQ\\"},
      {"empty", KEY_WOW64_32KEY, REG_SZ, zelq::testing::TextBytes(u""), ""},
      {"relative", KEY_WOW64_32KEY, REG_SZ, Utf16Bytes(u"ZELQ\\"), ""},
      {"rooted on the current drive", KEY_WOW64_32KEY, REG_SZ, Utf16Bytes(u"\\ZELQ\\"), ""},
      {"quote", KEY_WOW64_32KEY, REG_SZ, Utf16Bytes(u"C:\\x\\Apps\\Other.exe\" \""), ""},
      {"line break", KEY_WOW64_32KEY, REG_SZ, Utf16Bytes(u"C:\\x\r\n\\"), ""},
      {"not text", KEY_WOW64_32KEY, REG_DWORD, std::string("\x01\x00\x00\x00", 4), ""},
      {"native view only", KEY_WOW64_64KEY, REG_SZ, zelq::testing::TextBytes(u"C:\\Windows\\ZELQ\\"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both views are cleared, so that a value left by the case before cannot answer for this one.
    // The results are ignored because the key may not exist.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, installers::kConsolePathKey, KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, installers::kConsolePathKey, KEY_WOW64_64KEY, 0);
    if (c.type) StoreConsolePath(c.view, c.type, c.bytes);
    EXPECT_EQ(fennagor::ConsoleFolder(), c.folder);
  }
  // A key without a default value.
  HKEY key = nullptr;
  // The key now opens but holds no value, so the refusal has to come from the query.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, installers::kConsolePathKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(fennagor::ConsoleFolder(), "");
}

// Checks the refusal first, then stores a folder and compares the command line, image and show
// mode recorded in console.started.
TEST(LaunchConsole, ExactCommandLine) {
  zelq::MapImage("Tavelorn 64.exe", zelq::testing::HelperPath("console_recorder"));
  zelq::testing::Fifo started("console.notify");
  zelq::SetMachineSetting("console.notify", started.path());

  // Without a usable folder nothing happens, not even the message's registration.
  EXPECT_FALSE(fennagor::LaunchConsole());
  EXPECT_FALSE(std::filesystem::exists(zelq::testing::Root() / "run" / "messages"));

  StoreConsolePath(KEY_WOW64_32KEY, REG_SZ, zelq::testing::TextBytes(u"C:\\Windows\\ZELQ\\"));
  // Asserted, since the ReadLine below would otherwise wait for a console that never started.
  ASSERT_TRUE(fennagor::LaunchConsole());
  // LaunchConsole does not tell how far the console has got, so the test waits for its word before
  // reading console.started.
  ASSERT_EQ(started.ReadLine(), "started");
  auto start = ConsoleStart();
  // Registering the same text again yields the same number, so the test can work out the expected
  // argument.
  UINT message = RegisterWindowMessageA("Zelq_RunDialogBoxApp_Message_v1");
  EXPECT_EQ(start["cmdline"], "\"C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe\" " + std::to_string(message) + " " +
                                  std::to_string(GetCurrentProcessId()));
  EXPECT_EQ(start["image"], "C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe");
  EXPECT_EQ(start["show"], std::to_string(SW_SHOWNORMAL));
}

}  // namespace
