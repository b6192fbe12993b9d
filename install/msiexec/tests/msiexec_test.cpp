// The msiexec stand-in: its command lines, and the product table its runs
// keep.
#include "msiexec/msiexec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zelq/paths.h"
#include "zelq_test.h"

namespace {

// Written in upper case here; the run test also passes it in lower case and expects both the same
// match and a journal that keeps the spelling of each call.
constexpr char kCode[] = "{B64D2E91-3A7C-4F05-8E2B-6D19C0A7F354}";

// Makes the folder first, as an ofstream does not create one. The stream is a temporary, so it is
// flushed and closed before the function returns and a following Run reads the whole text.
void WritePackage(const std::string& windowsPath, const std::string& text) {
  std::filesystem::path host = zelq::HostPathFromWindows(windowsPath);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host) << text;
}

// The lines end in CR LF while the run test expects exactly "USB MIDI", so a reader that left the
// CR on the value would fail there.
std::string Package(const std::string& code) {
  return "ProductCode=" + code + "\r\nProductName=USB MIDI\r\nProductVersion=2.1\r\n";
}

// Valid rows cover dash and slash, either letter case and a NAME=value property. Rejected rows
// cover no action, an action without its operand, two actions, an unknown switch and a bare
// package name.
TEST(MsiexecCommand, Table) {
  struct Case {
    std::vector<std::string> args;
    bool valid;
    msiexec::Action action;
    const char* target;
    const char* ui;
  } cases[] = {
      {{"/quiet", "/passive", "/uninstall", kCode}, true, msiexec::Action::kUninstall, kCode, "passive"},
      {{"/q", "/x", kCode}, true, msiexec::Action::kUninstall, kCode, "none"},
      {{"/i", "C:\\Dir\\installer.msi"}, true, msiexec::Action::kInstall, "C:\\Dir\\installer.msi", "full"},
      {{"-I", "a.msi", "/QB", "/norestart", "REBOOT=ReallySuppress"},
       true,
       msiexec::Action::kInstall,
       "a.msi",
       "basic"},
      {{}, false, {}, "", ""},
      {{"/i"}, false, {}, "", ""},
      {{"/i", "a.msi", "/x", kCode}, false, {}, "", ""},
      {{"/quiet"}, false, {}, "", ""},
      {{"/i", "a.msi", "/bogus"}, false, {}, "", ""},
      {{"a.msi"}, false, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    auto command = msiexec::ParseCommand(c.args);
    // Asserted, not expected: the lines below dereference the optional, which must hold a value by
    // then.
    ASSERT_EQ(command.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(command->action, c.action);
    EXPECT_EQ(command->target, c.target);
    EXPECT_EQ(command->uiLevel, c.ui);
  }
}

TEST(MsiexecRun, InstallThenUninstallKeepTheTableAndTheJournal) {
  WritePackage("C:\\Media\\installer.msi", Package(kCode));
  uint32_t error = 0;
  // The relative "installer.msi" below is resolved against this folder, and each journal line
  // repeats it as cwd.
  ASSERT_TRUE(zelq::ChangeCurrentDirectory("C:\\Media", &error));

  // Runs while the table is still empty, which gives the 1605 of the first journal line.
  EXPECT_EQ(msiexec::Run({msiexec::Action::kUninstall, kCode, "passive", {}}, "cmd"), msiexec::kUnknownProduct);
  EXPECT_EQ(msiexec::Run({msiexec::Action::kInstall, "installer.msi", "full", {}}, "cmd"), msiexec::kSuccess);
  auto products = msiexec::InstalledProducts();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0].code, kCode);
  EXPECT_EQ(products[0].name, "USB MIDI");
  EXPECT_EQ(products[0].package, "C:\\Media\\installer.msi");
  // Installing again replaces, never doubles.
  EXPECT_EQ(msiexec::Run({msiexec::Action::kInstall, "C:\\MEDIA\\Installer.msi", "full", {}}, "cmd"),
            msiexec::kSuccess);
  EXPECT_EQ(msiexec::InstalledProducts().size(), 1u);

  std::string lower = "{b64d2e91-3a7c-4f05-8e2b-6d19c0a7f354}";
  EXPECT_EQ(msiexec::Run({msiexec::Action::kUninstall, lower, "none", {}}, "cmd"), msiexec::kSuccess);
  EXPECT_TRUE(msiexec::InstalledProducts().empty());

  // Compares the whole journal: one line for each run in call order, refused runs included, with
  // the target as it was typed. Another Run call above needs its own line here.
  EXPECT_EQ(zelq::testing::FileContent(zelq::testing::Root() / "msi" / "journal"),
            std::string("uninstall ") + kCode + " ui=passive result=1605 cwd=C:\\Media cmdline=cmd\n" +
                "install installer.msi ui=full result=0 cwd=C:\\Media cmdline=cmd\n" +
                "install C:\\MEDIA\\Installer.msi ui=full result=0 cwd=C:\\Media cmdline=cmd\n" + "uninstall " + lower +
                " ui=none result=0 cwd=C:\\Media cmdline=cmd\n");
}

// The rows share one product table, so their order matters: installing by kCode and uninstalling
// by package path are both refused before good.msi is installed and succeed after it.
TEST(MsiexecRun, BadPackagesAndUnknownProducts) {
  WritePackage("C:\\Media\\broken.msi", "ProductName=No code\r\n");
  WritePackage("C:\\Media\\good.msi", Package(kCode));
  struct Case {
    msiexec::Action action;
    const char* target;
    int code;
  } cases[] = {
      {msiexec::Action::kInstall, "C:\\Media\\missing.msi", msiexec::kPackageOpenFailed},
      {msiexec::Action::kInstall, "C:\\Media", msiexec::kPackageOpenFailed},
      {msiexec::Action::kInstall, "C:\\Media\\broken.msi", msiexec::kPackageInvalid},
      {msiexec::Action::kInstall, kCode, msiexec::kUnknownProduct},
      {msiexec::Action::kUninstall, "C:\\Media\\good.msi", msiexec::kUnknownProduct},
      {msiexec::Action::kInstall, "C:\\Media\\good.msi", msiexec::kSuccess},
      {msiexec::Action::kInstall, kCode, msiexec::kSuccess},
      {msiexec::Action::kUninstall, "C:\\Media\\good.msi", msiexec::kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(msiexec::Run({c.action, c.target, "full", {}}, "cmd"), c.code);
  }
  // The last row removed the only product, and the refused rows must not have left an entry
  // either.
  EXPECT_TRUE(msiexec::InstalledProducts().empty());
}

}  // namespace
