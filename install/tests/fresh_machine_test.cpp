// A user's first steps on a machine where the product was just installed:
// the driver setup program installs the drivers with its progress showing,
// and the launcher starts the real console, which finds the interface.
#include <gtest/gtest.h>

#include <functional>

#include "bus_daemon.h"
#include "child_process.h"
#include "windows.h"
#include "zelq/paths.h"
#include "zelq_test.h"

namespace {

using zelq::testing::ChildProcess;

// The checks look at the shared desktop's files: a few milliseconds apart.
bool Await(const std::function<bool()>& done) {
  return zelq::testing::AwaitCondition(done, zelq::testing::kHangGuardMs, 5000);
}

TEST(FreshMachine, DriverSetupThenLauncherStartsTheConsole) {
  setenv("ZELQ_HEADLESS", "1", 1);
  zelq::testing::BusDaemon daemon(ZELQBUSD_PATH, {"--manual-clock"});
  ASSERT_TRUE(daemon.Serving(zelq::testing::kHangGuardMs));
  ChildProcess install("zelqinstall", {});
  ASSERT_EQ(install.Wait(), 0);

  // The driver setup program, started as the product's shortcut starts it.
  std::string setupLine = "\"" + zelq::ProgramFilesDirectory() + "\\ZELQ\\Audio\\pastrevo.exe\" InstallDriver";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION setup{};
  ASSERT_TRUE(
      CreateProcessA(nullptr, setupLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &setup));
  bool progressSeen = false;
  Await([&] {
    if (FindWindowA(nullptr, "ZELQ Audio MIDI Driver Setup")) progressSeen = true;
    return progressSeen || WaitForSingleObject(setup.hProcess, 0) == WAIT_OBJECT_0;
  });
  EXPECT_TRUE(progressSeen) << "the progress dialog was never up";
  WaitForSingleObject(setup.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(setup.hProcess, &code);
  CloseHandle(setup.hThread);
  CloseHandle(setup.hProcess);
  EXPECT_EQ(code, 0u) << "the driver setup failed";

  std::string launchLine = "\"" + zelq::WindowsDirectory() + "\\ZELQ\\Fennagor.exe\"";
  PROCESS_INFORMATION launcher{};
  ASSERT_TRUE(
      CreateProcessA(nullptr, launchLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &launcher));
  WaitForSingleObject(launcher.hProcess, INFINITE);
  GetExitCodeProcess(launcher.hProcess, &code);
  CloseHandle(launcher.hThread);
  CloseHandle(launcher.hProcess);
  EXPECT_EQ(code, 0u) << "the launcher found no console";

  HWND console = nullptr;
  ASSERT_TRUE(Await([&] { return (console = FindWindowA("DorvelConsoleWindow", nullptr)) != nullptr; }))
      << "no console window";
  PostMessageA(console, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Await([&] { return !IsWindow(console); }));
  // Closing wrote the console's prefs, so it ran to its normal end.
  auto prefs = zelq::HostPathFromWindows(zelq::WindowsDirectory() + "\\ZELQ FW Dorvel Prefs.prefs");
  EXPECT_TRUE(Await([&] { return std::filesystem::exists(prefs); }));
}

}  // namespace
