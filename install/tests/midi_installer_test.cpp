// The USB MIDI installer on a machine where the product was just installed:
// started in its own folder, as the product's shortcut starts it, it
// replaces the old MIDI product by the package laid out beside it; started
// anywhere else it finds no package and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "machine/ProductInstall.h"
#include "msiexec/msiexec.h"
#include "process_fixture.h"
#include "windows.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq/surface.h"
#include "zelq_test.h"

namespace {

constexpr char kMidiProduct[] = "{B64D2E91-3A7C-4F05-8E2B-6D19C0A7F354}";

// Runs a Windows command line in a working folder to its end; its exit code.
DWORD RunToEnd(std::string commandLine, const std::string& folder) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process))
    return GetLastError() | 0x80000000u;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(MidiInstaller, ReplacesTheProductFromItsOwnFolderOnly) {
  setenv("ZELQ_HEADLESS", "1", 1);
  zelq::testing::ChildProcess install("zelqinstall", {});
  ASSERT_EQ(install.Wait(), 0);
  const std::string msiexec = "\"" + machine::FolderPath(machine::Folder::kSystem) + "\\msiexec.exe\"";
  const std::string audio = machine::FolderPath(machine::Folder::kAudio);
  const std::string harlowin = "\"" + audio + "\\harlowin.exe\"";

  // The product of an earlier release, installed from its own medium.
  std::filesystem::create_directories(zelq::HostPathFromWindows("C:\\Old"));
  std::ofstream(zelq::HostPathFromWindows("C:\\Old\\midi.msi"))
      << "ProductCode=" << kMidiProduct << "\r\nProductName=ZELQ USB MIDI Driver\r\nProductVersion=1.0\r\n";
  ASSERT_EQ(RunToEnd(msiexec + " /i C:\\Old\\midi.msi /quiet", "C:\\Old"), 0u);

  zelq::testing::Fifo notify("msiexec.notify");
  zelq::SetMachineSetting("msiexec.notify", notify.path());
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(RunToEnd(harlowin, audio), 0u);
    EXPECT_EQ(notify.ReadLine(), "start uninstall");
    EXPECT_EQ(notify.ReadLine(), "end uninstall 0") << "the product installed before is removed";
    EXPECT_EQ(notify.ReadLine(), "start install");
    EXPECT_EQ(notify.ReadLine(), "end install 0");
    std::vector<msiexec::Product> products = msiexec::InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].code, kMidiProduct);
    EXPECT_EQ(products[0].package, audio + "\\installer.msi");
    EXPECT_NE(products[0].version, "1.0");
  }

  // From another folder: the box that says which package is missing, and
  // the product stays.
  std::string picture = (zelq::testing::Root() / "harlowin.png").string();
  EXPECT_EQ(RunToEnd(harlowin + " --screenshot \"" + picture + "\"", zelq::WindowsDirectory()), 1u);
  zelq::Surface box;
  ASSERT_TRUE(zelq::ReadPng(picture, box));
  EXPECT_GT(box.width, 100);
  EXPECT_EQ(notify.ReadLine(-1, 0), "") << "no installer run";
  ASSERT_EQ(msiexec::InstalledProducts().size(), 1u);
  EXPECT_EQ(msiexec::InstalledProducts()[0].package, audio + "\\installer.msi");
}

}  // namespace
