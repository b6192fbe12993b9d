// Windows paths of the simulated machine: where they lie on the host, the
// current directory and the folders the system reports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "windows.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq_test.h"

namespace fs = std::filesystem;
using zelq::testing::Root;

namespace {

// Checks how Windows paths become host paths below the machine root and back again, and what the
// Win32 folder calls report about them. The fixture lays out a small tree and moves to the root of
// drive C before each test. Most mapping checks compare Host, which converts a Windows path, with
// Under, which builds the expected host path from the root.
class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mixed case of these names matters: paths asked for in another case must come back in
    // this spelling.
    fs::create_directories(Root() / "Windows/ZELQ/Apps");
    fs::create_directories(Root() / "drive_c/Program Files/ZELQ/Audio");
    std::ofstream(Root() / "Windows/Prefs.prefs") << "x";
    // The current directory belongs to the process, and one test moves it, so each test starts
    // again from a known drive and folder.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  }
  static std::string Host(const std::string& windows) { return zelq::HostPathFromWindows(windows); }
  static std::string Under(const std::string& relative) { return (Root() / relative).string(); }
};

// The Windows folder lies directly below the root, other paths below drive_ and the drive letter
// in lower case. Parts that exist take their spelling from the disk, the rest keep the caller's:
// in C:\program files\zelq\AUDIO\ZELQBus the first three parts are respelled and ZELQBus stays.
TEST_F(Paths, MapIntoTheMachineWithoutRegardToCase) {
  struct Case {
    const char* windows;
    const char* host;  // below the machine root
  } cases[] = {
      {"C:\\Windows", "Windows"},
      {"C:\\Windows\\zelq\\APPS", "Windows/ZELQ/Apps"},
      {"c:/windows/ZELQ/apps/New File.txt", "Windows/ZELQ/Apps/New File.txt"},  // new names keep their case
      {"C:\\program files\\zelq\\AUDIO\\ZELQBus", "drive_c/Program Files/ZELQ/Audio/ZELQBus"},
      {"C:\\Windows\\..\\WINDOWS\\.\\Zelq\\\\Apps\\", "Windows/ZELQ/Apps"},
      {"C:\\..\\..\\etc\\passwd", "drive_c/etc/passwd"},    // never above the drive's root
      {"C:\\WindowsOld\\x", "drive_c/WindowsOld/x"},        // the Windows folder by whole names only
      {"C:\\Windows\\ZELQ\\name. .", "Windows/ZELQ/name"},  // trailing dots and blanks dropped
      {"\\Windows\\prefs.PREFS", "Windows/Prefs.prefs"},    // rooted on the current drive
      {"\\\\?\\C:\\Windows\\Zelq", "Windows/ZELQ"},
      {"D:\\data", "drive_d/data"},
  };
  for (const Case& c : cases) EXPECT_EQ(Host(c.windows), Under(c.host)) << c.windows;
}

TEST_F(Paths, RefusedNamesGiveTheirErrors) {
  struct Case {
    const char* windows;
    uint32_t error;
  } cases[] = {
      {"", ERROR_PATH_NOT_FOUND},
      {"C:\\a<b", ERROR_INVALID_NAME},
      {"C:\\dir\\what?", ERROR_INVALID_NAME},
      {"C:\\a:b", ERROR_INVALID_NAME},
      {"C:\\tab\there", ERROR_INVALID_NAME},
      {"\\\\server\\share\\file", ERROR_BAD_NETPATH},
  };
  for (const Case& c : cases) {
    zelq::ResolvedPath resolved;
    // Starts at zero, so the code compared below must come from the call.
    uint32_t error = 0;
    EXPECT_FALSE(zelq::ResolveWindowsPath(c.windows, &resolved, &error)) << c.windows;
    EXPECT_EQ(error, c.error) << c.windows;
    // The plain conversion has no way to return an error, so a refused name comes back as an empty
    // string.
    EXPECT_EQ(Host(c.windows), "");
  }
}

// A path need not exist to be resolved: all these calls succeed, and exists and parentExists carry
// the answer.
TEST_F(Paths, ResolutionTellsWhatExists) {
  zelq::ResolvedPath r;
  uint32_t error = 0;
  ASSERT_TRUE(zelq::ResolveWindowsPath("c:\\WINDOWS\\prefs.prefs", &r, &error));
  // The Windows form keeps the caller's case although the disk has Prefs.prefs; only the drive
  // letter is raised.
  EXPECT_EQ(r.windows, "C:\\WINDOWS\\prefs.prefs");
  EXPECT_TRUE(r.exists);
  ASSERT_TRUE(zelq::ResolveWindowsPath("C:\\Windows\\New.prefs", &r, &error));
  EXPECT_FALSE(r.exists);
  EXPECT_TRUE(r.parentExists);
  ASSERT_TRUE(zelq::ResolveWindowsPath("C:\\Windows\\Missing\\New.prefs", &r, &error));
  EXPECT_FALSE(r.parentExists);
  ASSERT_TRUE(zelq::ResolveWindowsPath("C:\\Windows\\Prefs.prefs\\below", &r, &error));
  EXPECT_FALSE(r.parentExists);  // a file is no folder
  ASSERT_TRUE(zelq::ResolveWindowsPath("E:\\x", &r, &error));
  EXPECT_FALSE(r.parentExists);  // a drive exists only when its folder does
}

TEST_F(Paths, RelativeNamesFollowTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryA("c:/windows/zelq"));
  char buffer[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), 15u);
  EXPECT_STREQ(buffer, "C:\\windows\\zelq");
  EXPECT_EQ(Host("Apps\\x.txt"), Under("Windows/ZELQ/Apps/x.txt"));
  EXPECT_EQ(Host("..\\y"), Under("Windows/y"));
  EXPECT_EQ(Host("C:z"), Under("Windows/ZELQ/z"));  // drive-relative, same drive
  EXPECT_EQ(Host("D:z"), Under("drive_d/z"));       // another drive: its root

  // The buffer protocol: too small answers the size needed with the NUL.
  char small[15] = "untouched";
  // One byte short: 15 characters and the NUL need 16, and on that answer the buffer must be left
  // alone.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), 16u);
  EXPECT_STREQ(small, "untouched");
  char16_t wide[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, wide), 15u);
  EXPECT_EQ(std::u16string(wide), u"C:\\windows\\zelq");

  // The three failures differ: only the last folder is missing, its parent is missing too, or the
  // name is a file.
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Windows\\Nowhere"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Nowhere\\Deeper"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Windows\\Prefs.prefs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  // None of the failed changes may have moved the directory.
  EXPECT_EQ(zelq::CurrentDirectory(), "C:\\windows\\zelq");
}

// Only the Windows folder and the drive folders have Windows names, so run/share.lock beside them
// gives an empty string. Dots are resolved first: drive_d/a/../b becomes D:\b, while drive_c/../..
// climbs out of the root and is refused.
TEST_F(Paths, HostPathsMapBackInsideTheMachineOnly) {
  EXPECT_EQ(zelq::WindowsPathFromHost(Under("Windows/ZELQ/Apps")), "C:\\Windows\\ZELQ\\Apps");
  EXPECT_EQ(zelq::WindowsPathFromHost(Under("Windows")), "C:\\Windows");
  EXPECT_EQ(zelq::WindowsPathFromHost(Under("drive_c")), "C:\\");
  EXPECT_EQ(zelq::WindowsPathFromHost(Under("drive_d/a/../b")), "D:\\b");
  EXPECT_EQ(zelq::WindowsPathFromHost(Under("run/share.lock")), "");
  EXPECT_EQ(zelq::WindowsPathFromHost(Under("drive_c/../..")), "");
  EXPECT_EQ(zelq::WindowsPathFromHost("/etc/passwd"), "");
  std::string windows = zelq::WindowsPathFromHost(Under("drive_c/Program Files/ZELQ"));
  EXPECT_EQ(Host(windows), Under("drive_c/Program Files/ZELQ"));
}

TEST_F(Paths, WindowsDirectoryComesFromTheMachineSettings) {
  char buffer[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 10u);
  EXPECT_STREQ(buffer, "C:\\Windows");
  // Ten characters and the NUL fill this buffer exactly, the smallest size that succeeds.
  char exact[11];
  EXPECT_EQ(GetWindowsDirectoryA(exact, sizeof exact), 10u);
  char small[10] = "untouched";
  EXPECT_EQ(GetWindowsDirectoryA(small, sizeof small), 11u);
  EXPECT_STREQ(small, "untouched");

  zelq::SetMachineSetting("windows.directory", "D:\\Syst\xC3\xA8me");  // UTF-8 in the settings
  // The accented letter takes two bytes in the setting but one unit in either answer, so the
  // length is 10 and not 11.
  EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 10u);
  EXPECT_STREQ(buffer, "D:\\Syst\xE8me");  // Windows-1252 for the ANSI caller
  char16_t wide[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryW(wide, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(wide), u"D:\\Syst\u00E8me");
  EXPECT_EQ(GetSystemDirectoryW(wide, MAX_PATH), 19u);
  EXPECT_EQ(std::u16string(wide), u"D:\\Syst\u00E8me\\System32");
  // Case is ignored beyond ASCII too: C3 88 is the capital of C3 A8. The configured folder still
  // lies in the same host folder.
  EXPECT_EQ(Host("d:\\SYST\xC3\x88ME\\ZELQ\\apps"), Under("Windows/ZELQ/Apps"));
  // With the Windows folder moved to drive D, C:\Windows is an ordinary folder of drive C.
  EXPECT_EQ(Host("C:\\Windows\\ZELQ"), Under("drive_c/Windows/ZELQ"));

  zelq::SetMachineSetting("windows.directory", "relative\\folder");  // unusable: the default
  EXPECT_EQ(zelq::WindowsDirectory(), "C:\\Windows");
}

TEST_F(Paths, ProgramFilesFolderExists) {
  char16_t path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Program Files");
  EXPECT_TRUE(fs::is_directory(Root() / "drive_c/Program Files"));
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x001a, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
}

TEST_F(Paths, ModuleFileNameIsTheProgramsWindowsPath) {
  // With the variable cleared, the fallback shows: the program is reported in C:\Program
  // Files\ZELQ.
  unsetenv(zelq::kModulePathVariable);
  char buffer[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  EXPECT_STREQ(buffer, "C:\\Program Files\\ZELQ\\win32_kernel_tests.exe");
  EXPECT_EQ(n, strlen(buffer));

  setenv(zelq::kModulePathVariable, "C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe", 1);
  char16_t wide[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, MAX_PATH), 36u);
  EXPECT_EQ(std::u16string(wide), u"C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe");
  // Room for seven characters and the NUL. Unlike the directory calls, this one fills the buffer
  // and returns its size, not the size needed, so the error code is what tells of the cut.
  char cut[8];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, cut, sizeof cut), 8u);  // cut and terminated
  EXPECT_STREQ(cut, "C:\\Wind");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The environment is shared by the whole process, so a value left here would reach later tests.
  unsetenv(zelq::kModulePathVariable);
}

}  // namespace
