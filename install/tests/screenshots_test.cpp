// Every program of the installed product run headless for its picture: each
// writes what it shows (a window, or the box that says what failed) and
// ends on its own; the ones without a window end without a picture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

#include "bus_daemon.h"
#include "child_process.h"
#include "windows.h"
#include "zelq/paths.h"
#include "zelq/surface.h"
#include "zelq_test.h"

namespace {

using zelq::testing::ChildProcess;

// Starts a Windows command line and answers its exit code once it ended.
DWORD RunToEnd(std::string commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 0xFFFFFFFF;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The picture's width, 0 when there is none.
int PictureWidth(const std::string& path) {
  zelq::Surface picture;
  return std::filesystem::exists(path) && zelq::ReadPng(path, picture) ? picture.width : 0;
}

TEST(Screenshots, EveryProgramPicturesWhatItShowsAndEnds) {
  setenv("ZELQ_HEADLESS", "1", 1);
  zelq::testing::BusDaemon daemon(ZELQBUSD_PATH, {"--manual-clock"});
  ASSERT_TRUE(daemon.Serving(zelq::testing::kHangGuardMs));
  ChildProcess install("zelqinstall", {});
  ASSERT_EQ(install.Wait(), 0);

  const std::string apps = zelq::WindowsDirectory() + "\\ZELQ\\Apps\\";
  const std::string audio = zelq::ProgramFilesDirectory() + "\\ZELQ\\Audio\\";
  struct Case {
    const char* name;
    std::string program;
    const char* arguments;
    DWORD exitCode;
    int minWidth, maxWidth;  // 0, 0: no picture
  } cases[] = {
      {"Quimbrel", apps + "Quimbrel.exe", "", 0, 200, 600},
      {"Horadial", apps + "Horadial.exe", "", 0, 489, 520},  // the fixed 488-pixel panel and its frame
      {"Tavelorn", apps + "Tavelorn 64.exe", "", 0, 400, 1200},
      {"Nembrosa", apps + "Nembrosa.exe", "", 0, 0, 0},  // never shows its window
      {"Pastrevo", audio + "pastrevo.exe", "InstallDriver ", 0, 100, 600},
      {"Harlowin", audio + "harlowin.exe", "", 1, 100, 800},  // started outside its folder: the box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string picture = (zelq::testing::Root() / (std::string(c.name) + ".png")).string();
    EXPECT_EQ(RunToEnd("\"" + c.program + "\" " + c.arguments + "--screenshot \"" + picture + "\""), c.exitCode);
    int width = PictureWidth(picture);
    if (c.maxWidth == 0) {
      EXPECT_EQ(width, 0);
    } else {
      EXPECT_GE(width, c.minWidth);
      EXPECT_LE(width, c.maxWidth);
    }
  }

  // A second Quimbrel only brings the first one's window to the front: no
  // picture, and the run says why on its error output.
  {
    ChildProcess first(zelq::HostPathFromWindows(apps + "Quimbrel.exe"), {});
    ASSERT_TRUE(zelq::testing::AwaitCondition([] { return FindWindowA(nullptr, "Quimbrel") != nullptr; },
                                              zelq::testing::kHangGuardMs, 20000));
    std::string picture = (zelq::testing::Root() / "second.png").string();
    std::string said = (zelq::testing::Root() / "second.err").string();
    int saved = dup(2);
    int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    close(err);
    DWORD code = RunToEnd("\"" + apps + "Quimbrel.exe\" --screenshot \"" + picture + "\"");
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(PictureWidth(picture), 0);
    std::ifstream in(said);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("another Quimbrel is running"), std::string::npos) << text;
    EXPECT_NE(FindWindowA(nullptr, "Quimbrel"), nullptr) << "the first one's window is gone";
  }

  // The launcher has no window; the console it starts takes the picture.
  std::string picture = (zelq::testing::Root() / "launched.png").string();
  EXPECT_EQ(RunToEnd("\"" + zelq::WindowsDirectory() + "\\ZELQ\\Fennagor.exe\" --screenshot \"" + picture + "\""), 0u);
  EXPECT_TRUE(
      zelq::testing::AwaitCondition([&] { return PictureWidth(picture) > 400; }, zelq::testing::kHangGuardMs, 20000));
}

}  // namespace
