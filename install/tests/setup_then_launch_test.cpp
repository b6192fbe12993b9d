// The installation road on one machine: the driver setup program,
// run as a program of its own, installs and registers ConsolePath; the
// launcher then finds the console there and starts it.
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "process_fixture.h"
#include "win32/registered_messages.h"
#include "windows.h"
#include "zelq/devices.h"
#include "zelq/machine.h"
#include "zelq/process.h"
#include "zelq_test.h"

namespace {

// Runs a program to its end; its exit code, and its process id to *id.
DWORD RunToEnd(std::u16string commandLine, DWORD* id = nullptr) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return GetLastError() | 0x80000000u;
  if (id) *id = process.dwProcessId;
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
  zelq::MapImage("fennagor.exe", zelq::testing::HelperPath("fennagor"));
  zelq::MapImage("Tavelorn 64.exe", zelq::testing::HelperPath("console_recorder"));
  zelq::testing::Fifo started("console.notify");
  zelq::SetMachineSetting("console.notify", started.path());

  EXPECT_EQ(RunToEnd(u"\"C:\\Program Files\\ZELQ\\Audio\\pastrevo.exe\" InstallDriver"), 0u);
  EXPECT_EQ(zelq::InfStore().size(), 5u);
  ASSERT_TRUE(zelq::FindDeviceNode("ROOT\\ZELQBUS\\0000"));

  DWORD launcher = 0;
  EXPECT_EQ(RunToEnd(u"\"C:\\Windows\\ZELQ\\Fennagor.exe\"", &launcher), 0u);
  ASSERT_EQ(started.ReadLine(), "started");
  // The message's number is the machine's, the same in this process.
  UINT message = RegisterWindowMessageA("Zelq_RunDialogBoxApp_Message_v1");
  std::string record = zelq::testing::FileContent(zelq::testing::Root() / "console.started");
  EXPECT_EQ(record.substr(0, record.find('\n')), "cmdline=\"C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe\" " +
                                                     std::to_string(message) + " " + std::to_string(launcher));
}

}  // namespace
