// The installer as the plain Windows program: its hidden window and its
// whole run as a process of the machine.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harlowin/HarlowinWindow.h"
#include "harlowin/harlowin.h"
#include "msiexec/msiexec.h"
#include "process_fixture.h"
#include "zelq/automation.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq/process.h"
#include "zelq/text.h"
#include "zelq_test.h"

namespace {

// Drives the window procedure without a message loop: the exit command must destroy the window and
// leave WM_QUIT with exit code 0 in the thread's queue, which is what would end the loop of a real
// run.
TEST(HarlowinWindow, ExitCommandEndsTheLoop) {
  zelq::RegisterResources(harlowin::Resources());
  HINSTANCE instance = GetModuleHandleA(nullptr);
  ASSERT_NE(harlowin::RegisterInstallerClass(instance, "HARLOWIN_TEST"), 0);
  HWND window = CreateWindowA("HARLOWIN_TEST", "Harlowin", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                              nullptr, nullptr, instance, nullptr);
  ASSERT_NE(window, nullptr);
  // The style lacks WS_VISIBLE and nobody calls ShowWindow, so the window stays hidden from its
  // creation on.
  EXPECT_FALSE(IsWindowVisible(window));
  // SendMessage returns after the window procedure has handled the command, so the window can be
  // checked right away.
  SendMessageA(window, WM_COMMAND, harlowin::IDM_EXIT, 0);
  EXPECT_FALSE(IsWindow(window));
  MSG msg{};
  // PeekMessage hands out WM_QUIT like any other message and returns at once when the queue is
  // empty, where GetMessage would wait forever and fail the test by hanging.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 0u);
}

// Runs the built program as a separate process on a machine where the old product was never
// installed. The uninstall then ends with 1605, unknown product, and the program must go on to
// install all the same.
TEST(HarlowinProgram, ReplacesTheProductAndEnds) {
  zelq::MapImage("msiexec.exe", zelq::testing::HelperPath("msiexec"));
  zelq::MapImage("harlowin.exe", zelq::testing::HelperPath("harlowin"));
  for (const char* folder : {"C:\\Media", "C:\\Work"})
    std::filesystem::create_directories(zelq::HostPathFromWindows(folder));
  std::ofstream(zelq::HostPathFromWindows("C:\\Work\\installer.msi"))
      << "ProductCode={0D3C5E2A-7B61-4C8F-9A14-52E6F0B9C7D3}\r\n";
  zelq::testing::Fifo notify("msiexec.notify");
  zelq::SetMachineSetting("msiexec.notify", notify.path());

  // CreateProcessW may write into the command line, so it gets a mutable string and not a literal.
  std::u16string commandLine = u"\"C:\\Media\\Harlowin.exe\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The new process gets C:\Work as its current folder, and that is where it has to find the
  // package; C:\Media, the folder of its own path, has none.
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, u"C:\\Work", &startup,
                             &process));
  WaitForSingleObject(process.hProcess, INFINITE);
  // A value the program is not expected to return, so a failed query cannot pass for success.
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(code, 0u);

  EXPECT_EQ(notify.ReadLine(), "start uninstall");
  EXPECT_EQ(notify.ReadLine(), "end uninstall 1605");
  EXPECT_EQ(notify.ReadLine(), "start install");
  // The program can end before its install does. Reading up to this notice makes sure that the
  // product table is final before it is checked.
  EXPECT_EQ(notify.ReadLine(), "end install 0");
  auto products = msiexec::InstalledProducts();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0].package, "C:\\Work\\installer.msi");
}

}  // namespace

namespace {

// No package in the current folder: the user is told what failed, in a
// box, and the run ends with 1; nothing was removed.
TEST(HarlowinProgram, APackageThatIsNotThereIsToldInABox) {
  zelq::RegisterResources(harlowin::Resources());
  zelq::MapImage("msiexec.exe", zelq::testing::HelperPath("msiexec"));
  std::filesystem::create_directories(zelq::HostPathFromWindows("C:\\Media"));
  // This folder exists but holds no installer.msi, which is the failure the test wants.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Media"));
  setenv(zelq::kModulePathVariable, "C:\\Media\\Harlowin.exe", 1);
  // Answers each modal window in place of a user, so the run cannot block: OK for a message box,
  // Cancel for another kind.
  zelq::automation::Session session([](const zelq::automation::Modal& m) {
    return zelq::automation::Reply::Answer(m.kind == zelq::automation::ModalKind::kMessageBox ? IDOK : IDCANCEL);
  });
  EXPECT_EQ(harlowin::RunInstaller(GetModuleHandleA(nullptr)), 1);
  // Done before the ASSERT below, which leaves the test when it fails and would leave the variable
  // set for later tests.
  unsetenv(zelq::kModulePathVariable);
  ASSERT_EQ(session.seen().size(), 1u);
  EXPECT_EQ(session.seen()[0].caption, "Harlowin");
  EXPECT_EQ(session.seen()[0].text, "The package C:\\Media\\installer.msi cannot be used: The file cannot be found.");
  // Each msiexec run adds a line to the journal, creating it if need be, so a missing file shows
  // that no run was completed, not even a failed one.
  EXPECT_FALSE(std::filesystem::exists(zelq::testing::Root() / "msi" / "journal"));
}

// Headless with --screenshot the program pictures that box and ends.
TEST(HarlowinProgram, ScreenshotPicturesTheBoxAndEnds) {
  // The child takes over the test's current folder, since CreateProcessW gets no folder below.
  zelq::MapImage("harlowin.exe", zelq::testing::HelperPath("harlowin"));
  std::string picture = (zelq::testing::Root() / "harlowin.png").string();
  std::u16string commandLine = u"\"C:\\Media\\Harlowin.exe\" --screenshot " + zelq::Utf16FromUtf8(picture);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The same exit code as a failed run whose box was answered by a user: taking the picture does
  // not turn the failure into success.
  EXPECT_EQ(code, 1u);
  // Only shows that a file of some substance was written; what the picture contains is not
  // compared.
  EXPECT_GT(zelq::testing::FileContent(picture).size(), 100u);
}

}  // namespace
