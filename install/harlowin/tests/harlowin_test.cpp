// The USB MIDI installer against real msiexec runs: the uninstall syntax by
// Windows version, the order of its two runs, and long folders.
#include "harlowin/harlowin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "msiexec/msiexec.h"
#include "process_fixture.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq/process.h"
#include "zelq/text.h"
#include "zelq_test.h"

using zelq::testing::Fifo;

namespace {

// Each package of these tests has its own product code, so the installed product alone tells which
// file was used.
constexpr char kNewCode[] = "{0D3C5E2A-7B61-4C8F-9A14-52E6F0B9C7D3}";
constexpr char kBesideTheProgramCode[] = "{5A0E7C13-94B2-4D6F-8C31-E27B9A40F658}";
// The quotes belong to the value: the journal keeps the command line as it was passed, with the
// program's path quoted.
constexpr char kMsiexec[] = "\"C:\\Windows\\System32\\msiexec.exe\"";

void MakeFolder(const std::string& windowsPath) {
  std::filesystem::create_directories(zelq::HostPathFromWindows(windowsPath));
}

// The stream is a temporary, so the file is closed and complete when the statement ends. The
// "\r\n" endings are accepted because the package reader drops a trailing '\r' from each line.
void WritePackage(const std::string& windowsPath, const std::string& code) {
  std::ofstream(zelq::HostPathFromWindows(windowsPath)) << "ProductCode=" << code << "\r\nProductName=USB MIDI\r\n";
}

// One entry per finished msiexec run, in the order they ended. The tests in which nothing may run
// expect an empty list here, which works because SetUp removes the journal.
std::vector<std::string> JournalLines() {
  std::istringstream in(zelq::testing::FileContent(zelq::testing::Root() / "msi" / "journal"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A machine with the old product installed, the program in C:\Media beside
// another package, and the current folder C:\Work holding the new package.
class Harlowin : public ::testing::Test {
 protected:
  void SetUp() override {
    zelq::MapImage("msiexec.exe", zelq::testing::HelperPath("msiexec"));
    MakeFolder("C:\\Media");
    MakeFolder("C:\\Work");
    WritePackage("C:\\Media\\old.msi", harlowin::kProductCode);
    // Runs inside the test process, not through the image table. It must come before
    // "msiexec.notify" is set below, or its own start and end notices would go to the FIFO the
    // tests read.
    ASSERT_EQ(msiexec::Run({msiexec::Action::kInstall, "C:\\Media\\old.msi", "none", {}}, "setup"), 0);
    // Drops the line the setup run has just written, so that the journal holds only the runs a
    // test causes.
    std::filesystem::remove(zelq::testing::Root() / "msi" / "journal");
    // A decoy: if the installer looked beside its own program instead of in the current folder,
    // this code would turn up among the products.
    WritePackage("C:\\Media\\installer.msi", kBesideTheProgramCode);
    WritePackage("C:\\Work\\installer.msi", kNewCode);
    setenv(zelq::kModulePathVariable, "C:\\Media\\Harlowin.exe", 1);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Work"));
    zelq::SetMachineSetting("msiexec.notify", notify_.path());
  }
  // The variable belongs to the whole test process and would otherwise reach the tests that run
  // after this one.
  void TearDown() override { unsetenv(zelq::kModulePathVariable); }

  // As a member it is built before SetUp runs, so its path is ready when the machine setting is
  // written.
  Fifo notify_{"msiexec.notify"};
};

// The short form is expected just for 5.1 with no service pack or with one whose text starts with
// "Service Pack 1". The same text under 6.1 gives the long form, so both the version and the
// service pack have to be looked at.
TEST(HarlowinVersion, UninstallSyntaxByWindowsVersion) {
  struct Case {
    DWORD major, minor;
    const char* csd;
    bool shortForm;
  } cases[] = {
      {5, 1, "", true},
      {5, 1, "Service Pack 1", true},
      {5, 1, "Service Pack 1a", true},
      {5, 1, "Service Pack 2", false},
      {5, 1, "Service Pack 3", false},
      {5, 2, "", false},
      {5, 0, "Service Pack 4", false},
      {6, 1, "Service Pack 1", false},
      {10, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " " + c.csd);
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = c.major;
    v.dwMinorVersion = c.minor;
    // Copying at most size - 1 characters leaves the last byte at the zero that v{} put there, so
    // the text is terminated whatever its length.
    std::strncpy(v.szCSDVersion, c.csd, sizeof v.szCSDVersion - 1);
    EXPECT_EQ(harlowin::UninstallArguments(&v),
              std::string(c.shortForm ? "/q /x " : "/quiet /passive /uninstall ") + harlowin::kProductCode);
  }
  // Without version information the long form is expected.
  EXPECT_EQ(harlowin::UninstallArguments(nullptr), std::string("/quiet /passive /uninstall ") + harlowin::kProductCode);
}

// The hold FIFO stops each msiexec run after its work and before its "end" notice. That makes the
// order visible: the uninstall is held while the test checks that the caller is still waiting,
// then the install is held while the test checks that the caller is not.
TEST_F(Harlowin, UninstallIsWaitedForThenThePackageOfTheCurrentFolderIsInstalled) {
  Fifo hold("msiexec.hold");
  zelq::SetMachineSetting("msiexec.hold", hold.path());
  // The call blocks until the uninstall has ended, so it needs a thread of its own while this one
  // feeds the FIFOs.
  std::future<bool> replaced = std::async(std::launch::async, [] { return harlowin::ReplaceMsiProduct(); });

  ASSERT_EQ(notify_.ReadLine(), "start uninstall");
  // The uninstall has started but cannot end before it gets its byte, so a finished future here
  // would mean that nobody waited for it.
  EXPECT_EQ(replaced.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  hold.Send("x");
  EXPECT_EQ(notify_.ReadLine(), "end uninstall 0");
  EXPECT_EQ(notify_.ReadLine(), "start install");
  // The install has not been given its byte yet, so this returns only because the second run is
  // started and not waited for.
  EXPECT_TRUE(replaced.get());
  hold.Send("x");
  // A run writes its journal line before it sends this notice, so both lines are complete once it
  // has been read.
  EXPECT_EQ(notify_.ReadLine(), "end install 0");

  // The uninstall shows ui=passive although /quiet is given too, because the last UI level on the
  // command line counts.
  EXPECT_EQ(JournalLines(),
            (std::vector<std::string>{
                std::string("uninstall ") + harlowin::kProductCode + " ui=passive result=0 cwd=C:\\Work cmdline=" +
                    kMsiexec + " /quiet /passive /uninstall " + harlowin::kProductCode,
                std::string("install C:\\Work\\installer.msi ui=full result=0 cwd=C:\\Work cmdline=") + kMsiexec +
                    " /i \"C:\\Work\\installer.msi\"",
            }));
  auto products = msiexec::InstalledProducts();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0].code, kNewCode);
}

TEST_F(Harlowin, LongFoldersAndAnOldWindows) {
  // Folders longer than the old fixed buffers, each component within the
  // system's limit.
  std::string work = "C:\\" + std::string(150, 'w') + "\\" + std::string(140, 'x');
  // The folders are 3 + 150 + 1 + 140 = 294 and 3 + 200 + 1 + 100 = 304 characters long, both
  // above MAX_PATH (260), while no component exceeds 200.
  std::string media = "C:\\" + std::string(200, 'm') + "\\" + std::string(100, 'n');
  MakeFolder(work);
  MakeFolder(media);
  WritePackage(work + "\\installer.msi", kNewCode);
  setenv(zelq::kModulePathVariable, (media + "\\Harlowin.exe").c_str(), 1);
  ASSERT_TRUE(SetCurrentDirectoryA(work.c_str()));
  // Version 5.1 with "Service Pack 1" selects "/q /x", which msiexec records as ui=none in the
  // journal.
  zelq::SetMachineSetting("windows.version", "5.1.2600");
  zelq::SetMachineSetting("windows.servicepack", "Service Pack 1");

  EXPECT_TRUE(harlowin::ReplaceMsiProduct());
  EXPECT_EQ(notify_.ReadLine(), "start uninstall");
  EXPECT_EQ(notify_.ReadLine(), "end uninstall 0");
  EXPECT_EQ(notify_.ReadLine(), "start install");
  // The install may still be running when ReplaceMsiProduct returns, so the journal must not be
  // read before this notice.
  EXPECT_EQ(notify_.ReadLine(), "end install 0");
  auto lines = JournalLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("uninstall ") + harlowin::kProductCode + " ui=none result=0 cwd=" + work +
                          " cmdline=" + kMsiexec + " /q /x " + harlowin::kProductCode);
  EXPECT_EQ(lines[1], "install " + work + "\\installer.msi ui=full result=0 cwd=" + work + " cmdline=" + kMsiexec +
                          " /i \"" + work + "\\installer.msi\"");
}

TEST_F(Harlowin, ACurrentFolderTheAnsiCallsCannotSpellRemovesNothing) {
  // The ANSI calls spell the folder with a '?': the package is not found
  // there, so the old product stays, even with the package in the folder.
  const std::string work = "C:\\Work\\\u03a9mega";
  MakeFolder(work);
  WritePackage(work + "\\installer.msi", kNewCode);
  // The wide call is needed to get into this folder at all, since its name has a letter the ANSI
  // calls cannot express.
  ASSERT_TRUE(SetCurrentDirectoryW(zelq::Utf16FromUtf8(work).c_str()));

  std::string failure;
  EXPECT_FALSE(harlowin::ReplaceMsiProduct(&failure));
  // rfind with position 0 matches only at the start, so this checks the beginning of the message
  // and leaves the reason after the colon open.
  EXPECT_EQ(failure.rfind("The package C:\\Work\\?mega\\installer.msi cannot be used: ", 0), 0u) << failure;
  EXPECT_TRUE(JournalLines().empty());
  ASSERT_EQ(msiexec::InstalledProducts().size(), 1u);
  EXPECT_EQ(msiexec::InstalledProducts()[0].code, harlowin::kProductCode);
}

TEST_F(Harlowin, NoInstallerProgramStartsNothingAndSaysSo) {
  // Replaces the mapping made by SetUp. The package is still in place, so the failure comes from
  // starting msiexec and not from the package.
  zelq::MapImage("msiexec.exe", "");
  std::string failure;
  EXPECT_FALSE(harlowin::ReplaceMsiProduct(&failure));
  EXPECT_TRUE(JournalLines().empty());
  EXPECT_EQ(failure,
            std::string("The Windows Installer ") + kMsiexec + " cannot be started: The file cannot be found.");
}

TEST_F(Harlowin, WithoutThePackageTheOldProductStays) {
  // The one beside the program is no stand-in for it.
  std::filesystem::remove(zelq::HostPathFromWindows("C:\\Work\\installer.msi"));
  std::string failure;
  EXPECT_FALSE(harlowin::ReplaceMsiProduct(&failure));
  EXPECT_EQ(failure, "The package C:\\Work\\installer.msi cannot be used: The file cannot be found.");
  EXPECT_TRUE(JournalLines().empty());
  // The old product is still listed, so the package has to be checked before the uninstall is
  // started.
  ASSERT_EQ(msiexec::InstalledProducts().size(), 1u);
  EXPECT_EQ(msiexec::InstalledProducts()[0].code, harlowin::kProductCode);
}

}  // namespace
