// The road through subsystem 8 on one machine: the driver setup program,
// run as a program of its own, installs and registers ConsolePath; the
// launcher then finds the console there and starts it.
#include <gtest/gtest.h>

#include "fennagor/fennagor.h"
#include "install_fixture.h"
#include "process_fixture.h"
#include "windows.h"
#include "zelq/devices.h"
#include "zelq/machine.h"
#include "zelq/process.h"
#include "zelq_test.h"

namespace {

DWORD RunToEnd(std::u16string commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return GetLastError() | 0x80000000u;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(SetupThenLaunch, TheConsoleStartsFromTheRegisteredFolder) {
  zelq::testing::LayOutDriverPackages();
  zelq::MapImage("pastrevo.exe", zelq::testing::HelperPath("pastrevo"));
  zelq::MapImage("Tavelorn 64.exe", zelq::testing::HelperPath("console_recorder"));
  zelq::testing::Fifo started("console.notify");
  zelq::SetMachineSetting("console.notify", started.path());

  EXPECT_EQ(RunToEnd(u"\"C:\\Program Files\\ZELQ\\Audio\\pastrevo.exe\" InstallDriver"), 0u);
  EXPECT_EQ(zelq::InfStore().size(), 5u);
  ASSERT_TRUE(zelq::FindDeviceNode("ROOT\\ZELQBUS\\0000"));

  ASSERT_TRUE(fennagor::LaunchConsole(0xC001));
  ASSERT_EQ(started.ReadLine(), "started");
  std::string record = zelq::testing::FileContent(zelq::testing::Root() / "console.started");
  EXPECT_EQ(record.substr(0, record.find('\n')),
            "cmdline=\"C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe\" 49153 " + std::to_string(GetCurrentProcessId()));
}

}  // namespace
