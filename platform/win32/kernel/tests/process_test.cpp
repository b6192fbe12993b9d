// Starting programs: the image a command line names, the arguments the
// program gets, its command line, waiting for it and its exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "process_fixture.h"
#include "windows.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq/process.h"
#include "zelq/text.h"
#include "zelq_test.h"

// Starts real helper programs through CreateProcess and WinExec and checks what reached them. The
// recorder helper writes down its arguments, command line, module path and folder, and ReadRecord
// returns them as lists of strings by key. A test must first wait for the child to finish, or for
// its message, and then read the record. Machine settings made before the start steer the
// recorder: they hold it, choose its exit code or have it report when done. The environment
// declared here is handed on by the one test that starts a program without the Windows calls.
extern char** environ;

namespace {

using zelq::testing::Fifo;
using zelq::testing::HelperPath;
using zelq::testing::ReadRecord;

// Runs a command line to its end; false when it did not start.
bool RunToEnd(const std::u16string& commandLine, DWORD* exitCode = nullptr) {
  // CreateProcessW may write into the command line it gets, so it is given a copy and not the
  // caller's string.
  std::u16string line = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  // The wait has a limit, so a child that hangs fails the test and does not stall the run.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  DWORD code = 0;
  // Read after the wait, because a running program would answer STILL_ACTIVE.
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  if (exitCode) *exitCode = code;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

// Images are mapped by file name alone, so one entry serves C:\Program Files\ZELQ\rec.exe and
// D:\tools\rec.exe alike. Tests that need another name map it themselves.
class Process : public ::testing::Test {
 protected:
  void SetUp() override { zelq::MapImage("rec.exe", HelperPath("win32_recorder")); }
};

// Backslashes are special only before a quote: 2n of them give n and leave the quote its meaning,
// 2n+1 give n and a literal quote. Three backslashes and a quote between a and b therefore arrive
// as one backslash and a quote.
TEST_F(Process, ArgumentsArriveAsWindowsSplitsThem) {
  // Quoted because the path holds a blank, which would otherwise end the program name in the
  // arguments.
  const std::u16string image = u"\"C:\\Program Files\\ZELQ\\rec.exe\"";
  struct Case {
    std::u16string tail;
    std::vector<std::string> args;  // after the program name
  } cases[] = {
      {u"a b\tc", {"a", "b", "c"}},
      {u"\"a b\" c", {"a b", "c"}},
      {u"a\\\\b \\\\server\\share\\", {"a\\\\b", "\\\\server\\share\\"}},  // backslashes alone stay
      {u"a\\\"b", {"a\"b"}},                                               // \" is a quote
      {u"\"a\\\\\" b", {"a\\", "b"}},                                      // \\" is \ and ends quoting
      {u"a\\\\\\\"b", {"a\\\"b"}},                                         // \\\" is \ and a quote
      {u"\"\" x", {"", "x"}},                                              // an empty argument
      {u"a\"b c\"d", {"ab cd"}},                                           // quotes inside an argument
      {u"\"a\"\"b\" c", {"a\"b", "c"}},                                    // "" inside quotes is a quote
      {u"/i \"C:\\Users\\Public\\installer.msi\"", {"/i", "C:\\Users\\Public\\installer.msi"}},
      {u"49152 4711", {"49152", "4711"}},
      {u"  ", {}},
  };
  for (auto& c : cases) {
    std::u16string line = image + u" " + c.tail;
    SCOPED_TRACE(zelq::Utf8FromUtf16(line));
    // A value the recorder is not expected to return, so the zero below must have been written by
    // the call.
    DWORD code = 99;
    ASSERT_TRUE(RunToEnd(line, &code));
    EXPECT_EQ(code, 0u);
    auto record = ReadRecord();
    // The first argument is the program name as the line wrote it, without its quotes.
    std::vector<std::string> expected = {"C:\\Program Files\\ZELQ\\rec.exe"};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(record["argv"], expected);
    EXPECT_EQ(record["cmdline"], std::vector<std::string>{zelq::Utf8FromUtf16(line)});  // verbatim
    EXPECT_EQ(record["leftover"], std::vector<std::string>{"none"});  // not passed on to its own children
    EXPECT_EQ(record["module"], std::vector<std::string>{"C:\\Program Files\\ZELQ\\rec.exe"});
  }
}

TEST_F(Process, TheImageIsFoundByItsFileName) {
  zelq::MapImage("Tavelorn 64.exe", HelperPath("win32_recorder"));
  zelq::MapImage("gone.exe", (zelq::testing::Root() / "no such program").string());
  // An unquoted name is tried up to each blank in turn. For C:\Windows\ZELQ\Apps\Tavelorn 64.exe 1
  // the first try, Tavelorn, is not mapped, so the name grows to Tavelorn 64.exe, which is. In
  // C:\Apps\rec two words the first try already fits.
  struct Case {
    const char16_t* line;
    bool starts;
    const char* module;  // the Windows path the program finds itself at
  } cases[] = {
      {u"rec", true, "C:\\Windows\\System32\\rec.exe"},         // ".exe" added; a bare name is a system program
      {u"REC.EXE /x", true, "C:\\Windows\\System32\\REC.EXE"},  // any case
      {u"\"C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe\" 49152 4711", true, "C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe"},
      {u"C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe 1", true, "C:\\Windows\\ZELQ\\Apps\\Tavelorn 64.exe"},
      {u"C:\\Apps\\rec two words", true, "C:\\Apps\\rec.exe"},  // the shortest name that exists wins
      {u"rec.com", false, nullptr},                             // an extension of its own stays
      {u"nosuch.exe", false, nullptr},
      {u"gone", false, nullptr},                           // mapped to a program that is not there
      {u"\"rec", true, "C:\\Windows\\System32\\rec.exe"},  // an unclosed quote ends the line
  };
  for (auto& c : cases) {
    SCOPED_TRACE(zelq::Utf8FromUtf16(c.line));
    // Removes the record of the case before, so a module path read below must come from this run.
    std::remove((zelq::testing::Root() / "recorded").c_str());
    SetLastError(0);
    bool started = RunToEnd(c.line);
    EXPECT_EQ(started, c.starts);
    if (!c.starts) {
      // An unmapped name and a mapped program that is absent give the same code.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
      continue;
    }
    EXPECT_EQ(ReadRecord()["module"], std::vector<std::string>{c.module});
  }
}

TEST_F(Process, AnsiFormAndApplicationName) {
  // The ANSI line is Windows-1252. Its byte E9 must reach the arguments as UTF-8 C3 A9, while the
  // child's own ANSI command line shows E9 again.
  char line[] = "rec caf\xe9";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // The show value 7 counts only because STARTF_USESHOWWINDOW is set.
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = 7;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(
      CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &info));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  auto record = ReadRecord();
  EXPECT_EQ(record["argv"], (std::vector<std::string>{"rec", "caf\xc3\xa9"}));
  EXPECT_EQ(record["cmdlineA"], std::vector<std::string>{"rec caf\xe9"});
  EXPECT_EQ(record["show"], std::vector<std::string>{"7"});

  // With an application name it is the image, taken as it is; the command
  // line still is what the program gets.
  char other[] = "whatever --flag";
  ASSERT_TRUE(
      CreateProcessA("D:\\tools\\rec.exe", other, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  record = ReadRecord();
  EXPECT_EQ(record["module"], std::vector<std::string>{"D:\\tools\\rec.exe"});
  EXPECT_EQ(record["argv"], (std::vector<std::string>{"whatever", "--flag"}));
  // No ".exe" is added to an application name, so this fails although a plain rec in a command
  // line starts.
  EXPECT_FALSE(CreateProcessA("D:\\tools\\rec", other, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Process, WorksInTheGivenFolderOrTheStartersOnTheSameMachine) {
  auto folder = zelq::HostPathFromWindows("C:\\Users\\Public\\Work Folder");
  std::filesystem::create_directories(folder);
  auto own = zelq::HostPathFromWindows("C:\\Own");
  std::filesystem::create_directories(own);
  uint32_t error = 0;
  // Gives the case without a directory a folder of its own to inherit, different from the one
  // named outright.
  ASSERT_TRUE(zelq::ChangeCurrentDirectory("C:\\Own", &error));
  struct Case {
    const char16_t* directory;
    DWORD error;  // 0: started
    std::string hostFolder;
  } cases[] = {
      {u"c:\\users\\public\\work folder", 0, folder},  // a Windows folder, any case
      {nullptr, 0, own},                               // the starter's current directory
      {u"C:\\Missing", ERROR_DIRECTORY, ""},
  };
  for (auto& c : cases) {
    std::u16string line = u"rec";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, c.directory, &startup, &info);
    // A refused start leaves no handles to close and no record to read, so the case ends here.
    if (c.error) {
      EXPECT_FALSE(started);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_TRUE(started);
    ASSERT_EQ(WaitForSingleObject(info.hProcess, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // The record is found in this machine's root, so the child worked on it.
    EXPECT_EQ(ReadRecord()["cwd"], std::vector<std::string>{c.hostFolder});
  }
}

TEST_F(Process, ExitCodeWhileRunningAndAfter) {
  // The child waits at this fifo until the test sends something, so the checks before that find it
  // still running.
  Fifo hold("hold");
  zelq::SetMachineSetting("recorder.hold", hold.path());
  zelq::SetMachineSetting("recorder.exit", "42");
  char line[] = "rec";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_NE(info.dwProcessId, 0u);
  // The first thread goes by the id of its process, as a main thread does on Linux.
  EXPECT_EQ(info.dwThreadId, info.dwProcessId);

  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // A timeout of zero only asks for the state and returns at once.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_TIMEOUT);

  hold.Send("x");
  EXPECT_EQ(WaitForSingleObject(info.hProcess, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 42u);
  // A duplicate leads to the same process, so it must know the exit code as well.
  HANDLE copy = nullptr;
  ASSERT_TRUE(
      DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(GetExitCodeProcess(copy, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(copy);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);

  // No handle is opened between the close and this call, so the old value cannot stand for a newer
  // object.
  EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The calling process is still running, so it gets the same answer as a live child.
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
}

TEST_F(Process, AKilledProgramEndsWithAFailureCode) {
  // Held here, the child cannot finish by itself before the signal arrives.
  Fifo hold("hold");
  zelq::SetMachineSetting("recorder.hold", hold.path());
  char line[] = "rec";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  // The process id is the host's own, so a POSIX signal can be sent to it.
  kill(static_cast<pid_t>(info.dwProcessId), SIGKILL);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  // A program ended by a signal returned no code of its own; it is reported as 1, which a starter
  // can tell from success.
  EXPECT_EQ(code, 1u);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST_F(Process, WinExecStartsWithoutWaiting) {
  // WinExec hands back no process handle to wait on, so the child reports over this fifo.
  Fifo notify("notify");
  zelq::SetMachineSetting("recorder.notify", notify.path());
  UINT result = WinExec("msiexec /i \"C:\\Users\\Public\\installer.msi\"", SW_SHOWNORMAL);
  // WinExec gives its error as the return value, where anything above 31 means the program
  // started.
  EXPECT_EQ(result, static_cast<UINT>(ERROR_FILE_NOT_FOUND));  // not mapped yet

  zelq::MapImage("msiexec.exe", HelperPath("win32_recorder"));
  result = WinExec("msiexec /i \"C:\\Users\\Public\\installer.msi\"", SW_SHOWNORMAL);
  EXPECT_GT(result, 31u);
  // Must come before the record is read, because WinExec may return while the child is still
  // writing it.
  ASSERT_EQ(notify.ReadLine(), "done");
  auto record = ReadRecord();
  EXPECT_EQ(record["argv"], (std::vector<std::string>{"msiexec", "/i", "C:\\Users\\Public\\installer.msi"}));
  EXPECT_EQ(record["cmdline"], std::vector<std::string>{"msiexec /i \"C:\\Users\\Public\\installer.msi\""});
  EXPECT_EQ(record["show"], std::vector<std::string>{"1"});
}

// A program started by other means than ours has no Windows command line
// given: it is made from its arguments so that it splits back into them.
TEST_F(Process, CommandLineOfAProgramStartedOtherwise) {
  std::string program = HelperPath("win32_recorder");
  // Each argument needs different care: a blank, a quote, a closing backslash, backslashes before
  // a quote, and nothing at all.
  std::vector<std::string> args = {program, "a b", "c\"d", "e\\", "f\\\\\" g", ""};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // The array holds pointers into args, which must stay unchanged until the spawn, and a null
  // pointer marks its end.
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  auto record = ReadRecord();
  // The lone backslash after e needs no quotes. The two before the quote in the f argument are
  // doubled and one more escapes the quote, which makes five. The empty argument becomes a pair of
  // quotes, or it would be lost in splitting.
  EXPECT_EQ(record["cmdline"], std::vector<std::string>{program + " \"a b\" \"c\\\"d\" e\\ \"f\\\\\\\\\\\" g\" \"\""});
}

}  // namespace
