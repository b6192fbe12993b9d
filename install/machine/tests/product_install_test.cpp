/*
 * Checks the product install against a throwaway build tree inside the test's machine root. The
 * two success tests run the install twice in a row, so replacing existing files and links is
 * covered along with the first layout. Results are then read back from the file system, the image
 * table and the registry, not from what the install functions report. The last test covers the
 * failure path and its message.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "machine/ProductInstall.h"
#include "windows.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq/process.h"
#include "zelq_test.h"

namespace fs = std::filesystem;

namespace {

// A packages folder and a program of the build, in the test's machine root.
struct Sources {
  // Both paths are set before the constructor body runs, so the body can use them to create the
  // files.
  fs::path packages = zelq::testing::Root() / "src" / "packages";
  fs::path program = zelq::testing::Root() / "src" / "program";
  Sources() {
    // This also creates "src", the parent that the program file below needs.
    fs::create_directories(packages / "ZELQBus");
    std::ofstream(packages / "ZELQBus" / "zelqbus.inf") << "[Version]\n";
    std::ofstream(program) << "#!/bin/true\n";
  }
};

fs::path Host(const std::string& windowsPath) { return zelq::HostPathFromWindows(windowsPath); }

TEST(ProductInstall, LaysOutPackagesAndProgramsAndRunsAgainOverThem) {
  Sources src;
  std::vector<machine::ProgramFile> programs{{machine::Folder::kApps, "Tavelorn 64.exe", src.program.string()},
                                             {machine::Folder::kAudio, "pastrevo.exe", src.program.string()}};
  // The second run meets the links and package files of the first and must replace them without
  // failing.
  for (int run = 0; run < 2; ++run) {
    std::string error;
    ASSERT_TRUE(machine::InstallProduct(src.packages.string(), programs, &error)) << error;
  }
  EXPECT_TRUE(fs::exists(Host(zelq::ProgramFilesDirectory() + "\\ZELQ\\Audio\\ZELQBus\\zelqbus.inf")));
  fs::path console = Host(zelq::WindowsDirectory() + "\\ZELQ\\Apps\\Tavelorn 64.exe");
  ASSERT_TRUE(fs::is_symlink(console));
  // The link has to hold the host path as it was given, so that the name on the machine leads to
  // the program of the build.
  EXPECT_EQ(fs::read_symlink(console), src.program);
  EXPECT_TRUE(fs::is_symlink(Host(zelq::ProgramFilesDirectory() + "\\ZELQ\\Audio\\pastrevo.exe")));
  // Besides the link, each program needs its entry in the image table, since starting it by name
  // goes through that table.
  EXPECT_EQ(zelq::MachineSetting(zelq::ImageSettingKey("Tavelorn 64.exe")), src.program.string());
  EXPECT_EQ(zelq::MachineSetting(zelq::ImageSettingKey("pastrevo.exe")), src.program.string());
}

// A text value as the console reads it; "" when it is not there.
std::string RegistryText(HKEY root, const std::string& key, const char* name) {
  HKEY open = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &open) != ERROR_SUCCESS) return {};
  // A value that does not fit makes the query fail with ERROR_MORE_DATA and so reads as "", like a
  // missing one. 512 bytes leave ample room for the paths and ids used here.
  char text[512] = "";
  DWORD size = sizeof text, type = 0;
  LSTATUS rc = RegQueryValueExA(open, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(open);
  // Another type than REG_SZ also gives "", so a value written with the wrong type fails the
  // comparison.
  return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : std::string();
}

TEST(ProductInstall, ASurfacePlugInIsLaidOutAndListedForTheConsole) {
  Sources src;
  const std::string id = "{8E3F1A27-6C4B-4D92-A7E5-3B0C9F61D24A}";
  const std::string server = zelq::ProgramFilesDirectory() + "\\ZELQ\\Audio\\surface.dll";
  for (int run = 0; run < 2; ++run) {
    std::string error;
    ASSERT_TRUE(machine::InstallSurfacePlugIn(
        {{machine::Folder::kAudio, "surface.dll", src.program.string()}, id, "Bench Faders"}, &error))
        << error;
  }
  EXPECT_EQ(fs::read_symlink(Host(server)), src.program);
  // The default value must be the server's Windows path, not the host path the link leads to.
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "CLSID\\" + id + "\\InprocServer32", nullptr), server);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "CLSID\\" + id + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ\\Dorvel Control Surface\\Bench Faders", "clsid"), id);
  // A server is loaded into another process and not started, so it must get no image entry.
  EXPECT_TRUE(zelq::MachineSetting(zelq::ImageSettingKey("surface.dll")).empty()) << "a server is no program";
}

TEST(ProductInstall, MissingPackagesFailWithAReason) {
  std::string error;
  // The Audio folder can be created, so the failure comes from the copy, whose message begins with
  // "driver packages from".
  EXPECT_FALSE(machine::InstallProduct((zelq::testing::Root() / "nowhere").string(), {}, &error));
  EXPECT_NE(error.find("driver packages"), std::string::npos) << error;
}

}  // namespace
