// The setup program's pure decisions: its mode from the command line and the
// texts of its error boxes.
#include <gtest/gtest.h>

#include "install/command_line.h"
#include "pastrevo/SetupErrors.h"
#include "pastrevo/SetupMode.h"
#include "win32/setupapi.h"
#include "zelq/text.h"

namespace {

using pastrevo::SetupMode;

TEST(SetupMode, FromTheWholeCommandLine) {
  struct Case {
    const char16_t* commandLine;
    SetupMode mode;
  } cases[] = {
      {u"pastrevo.exe InstallDriver", SetupMode::kInstall},
      {u"pastrevo.exe /InstallDriver", SetupMode::kInstall},
      {u"pastrevo.exe -InstallDriver", SetupMode::kInstall},
      {u"pastrevo.exe \"InstallDriver\"", SetupMode::kInstall},
      {u"pastrevo.exe /quiet  InstallDriver ", SetupMode::kInstall},
      {u"\"C:\\Program Files\\ZELQ\\pastrevo.exe\"\tInstallDriver", SetupMode::kInstall},
      // Inside a longer word too.
      {u"pastrevo.exe xInstallDriverx", SetupMode::kInstall},
      {u"pastrevo.exe /xInstallDriverx", SetupMode::kInstall},
      {u"pastrevo.exe /NoInstallDriver", SetupMode::kInstall},
      {u"pastrevo.exe remove,InstallDriver=1", SetupMode::kInstall},
      {u"pastrevo.exe", SetupMode::kUninstall},
      {u"pastrevo.exe installdriver", SetupMode::kUninstall},
      {u"pastrevo.exe INSTALLDRIVER", SetupMode::kUninstall},
      {u"pastrevo.exe UninstallDriver", SetupMode::kUninstall},
      {u"pastrevo.exe Install Driver", SetupMode::kUninstall},
      // The program's own folder never chooses the mode.
      {u"C:\\InstallDriver\\pastrevo.exe", SetupMode::kUninstall},
      {u"\"C:\\Setup InstallDriver\\pastrevo.exe\" remove", SetupMode::kUninstall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zelq::Utf8FromUtf16(c.commandLine));
    EXPECT_EQ(pastrevo::SetupModeFromArguments(installers::ArgumentsOf(std::u16string(c.commandLine))), c.mode);
  }
}

TEST(ReportSetupError, Texts) {
  struct Case {
    DWORD code;
    const char* text;
  } cases[] = {
      // The system's message wins, with the code in decimal.
      {ERROR_FILE_NOT_FOUND, "Error 2 in Step: The file cannot be found.\r\n\n"},
      {ERROR_SECTION_NOT_FOUND,
       "Error 3758096641 in Step: The section cannot "
       "be found in the INF file.\r\n\n"},
      // A system text with inserts, as it stands: nothing filled in, no
      // failure.
      {ERROR_MR_MID_NOT_FOUND,
       "Error 317 in Step: The text of message number 0x%1 cannot be found in "
       "the message file for %2.\r\n\n"},
      // Else the code's name, with the code in hex.
      {ERROR_NO_COMPAT_DRIVERS, "Error E0000228 in Step: ERROR_NO_COMPAT_DRIVERS\n"},
      {ERROR_NOT_INSTALLED, "Error E0001000 in Step: ERROR_NOT_INSTALLED\n"},
      // An older name never shows: the first row of the code wins.
      {ERROR_NO_SUCH_INTERFACE_DEVICE, "Error E0000225 in Step: ERROR_NO_SUCH_DEVICE_INTERFACE\n"},
      {ERROR_INTERFACE_DEVICE_ACTIVE, "Error E000021B in Step: ERROR_DEVICE_INTERFACE_ACTIVE\n"},
      // Else the code alone.
      {0x12345678u, "Error 12345678 in Step\n"},
      {0xE0000500u, "Error E0000500 in Step\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(zelq::Utf8FromUtf16(pastrevo::FormatSetupError(u"Step", c.code)), c.text);
  }
  EXPECT_EQ(pastrevo::SetupErrorNameCount(), 57u);
  EXPECT_STREQ(pastrevo::SetupErrorName(ERROR_EXPECTED_SECTION_NAME), "ERROR_EXPECTED_SECTION_NAME");
}

}  // namespace
