/*
 * Starts host programs in place of Windows ones and reports how they ended. CreateProcessA and
 * CreateProcessW reduce their arguments to one UTF-16 Request; Start then finds the host program
 * mapped to the image, builds its arguments and environment, spawns it and wraps the child in
 * handles. The child learns its command line, module path and show state through environment
 * variables. WinExec goes through CreateProcessA and turns its errors into small return codes.
 * GetExitCodeProcess asks the ProcessObject behind a handle, which also reaps the child once it
 * has ended.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "process_cmdline.h"
#include "process_objects.h"
#include "sync_objects.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "zelq/ansi.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq/process.h"
#include "zelq/text.h"

extern char** environ;

namespace zelq::proc {
namespace {

// What CreateProcess needs, in UTF-16 whichever form was called.
struct Request {
  // These pointers are borrowed: the strings behind them must live until Start returns. Null means
  // not given, which differs from an empty string.
  const char16_t* application = nullptr;
  const char16_t* commandLine = nullptr;
  const char16_t* directory = nullptr;
  bool hasEnvironment = false;
  bool showGiven = false;
  WORD show = 0;
};

DWORD ErrorForErrno(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// The parent's environment with the child's own entries in place of any
// inherited ones.
std::vector<std::string> ChildEnvironment(const std::u16string& commandLine, const std::string& modulePath,
                                          const Request& r) {
  // Each prefix ends in "=", so a variable whose name merely starts the same way is kept. The show
  // variable is dropped even when no new one is set, or the child would inherit the value meant
  // for this program.
  const std::string own[] = {"ZELQ_ROOT=", std::string(kCommandLineVariable) + "=",
                             std::string(kModulePathVariable) + "=", std::string(kShowWindowVariable) + "="};
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (auto& prefix : own) replaced = replaced || strncmp(*e, prefix.c_str(), prefix.size()) == 0;
    if (!replaced) env.emplace_back(*e);
  }
  env.push_back("ZELQ_ROOT=" + MachineRoot().string());
  env.push_back(std::string(kCommandLineVariable) + "=" + Utf8FromUtf16(commandLine));
  env.push_back(std::string(kModulePathVariable) + "=" + modulePath);
  if (r.showGiven) env.push_back(std::string(kShowWindowVariable) + "=" + std::to_string(r.show));
  return env;
}

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// the spawn is done. The closing null ends the list, as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The host folder of a Windows folder, or ERROR_DIRECTORY when there is no
// such folder. Without one the child works where this program works now.
DWORD ChildDirectory(const char16_t* directory, std::string* host) {
  // With no directory given, the current one goes through the same lookup, so it too must still
  // exist as a folder.
  std::string windows = directory ? Utf8FromUtf16(directory) : CurrentDirectory();
  ResolvedPath resolved;
  uint32_t error = 0;
  std::error_code ec;
  if (!ResolveWindowsPath(windows, &resolved, &error) || !resolved.exists ||
      !std::filesystem::is_directory(resolved.host, ec))
    return ERROR_DIRECTORY;
  *host = resolved.host.string();
  return ERROR_SUCCESS;
}

// The Windows path the child is started as: a name with a folder is taken
// where it points; a bare name is where Windows keeps its own programs.
std::string ModulePathOf(const std::u16string& image) {
  std::string name = Utf8FromUtf16(image);
  if (name.find_first_of("\\/:") == std::string::npos) return WindowsDirectory() + "\\System32\\" + name;
  ResolvedPath resolved;
  uint32_t error = 0;
  return ResolveWindowsPath(name, &resolved, &error) ? resolved.windows : name;
}

BOOL Start(const Request& r, LPPROCESS_INFORMATION information) {
  if ((!r.application && !r.commandLine) || !information) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (r.hasEnvironment) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // An application given without a command line serves as its own command line, so the child still
  // gets a first argument.
  std::u16string commandLine = r.commandLine ? r.commandLine : r.application;
  std::u16string image;
  std::string program;
  if (r.application) {
    image = r.application;
    program = HostProgramFor(image);
  } else {
    // The first candidate with a host program wins. For C:\My App\run.exe /s the first try is
    // C:\My, looked up as my.exe; if that is not mapped, C:\My App\run.exe is next, looked up as
    // run.exe. The winning image is kept because the child's module path is made from it.
    for (auto& candidate : ImageCandidates(commandLine)) {
      image = WithDefaultExtension(candidate);
      program = HostProgramFor(image);
      if (!program.empty()) break;
    }
  }
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string directory;
  if (DWORD error = ChildDirectory(r.directory, &directory)) {
    SetLastError(error);
    return FALSE;
  }

  std::vector<std::string> args;
  for (auto& a : SplitCommandLine(commandLine)) args.push_back(Utf8FromUtf16(a));
  std::vector<std::string> env = ChildEnvironment(commandLine, ModulePathOf(image), r);
  auto argv = Pointers(args);
  auto envp = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of folder happens in the child, so this process and its other threads keep their
  // own current directory.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // The child starts with default signal handling and nothing blocked, as a
  // new Windows process starts clean of the starter's settings.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, so rc itself is what gets
  // translated below.
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastError(ErrorForErrno(rc));
    return FALSE;
  }
  // Our unreaped child: its pid cannot have been reused yet.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // Without a pidfd the child could be neither waited for nor given a handle. It is killed and
  // reaped, so that a failed call leaves no running program and no zombie behind.
  if (pidfd < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return FALSE;
  }
  fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  auto process = std::make_shared<ProcessObject>(pid, pidfd);
  // The thread object shares ownership of the process object, so it has to be made first: the next
  // insertion moves the pointer away.
  information->hThread = InsertHandle(std::make_shared<ProcessThreadObject>(process));
  information->hProcess = InsertHandle(std::move(process));
  information->dwProcessId = static_cast<DWORD>(pid);
  information->dwThreadId = static_cast<DWORD>(pid);  // a process's first thread has its id
  return TRUE;
}

std::u16string Wide(LPCSTR text) { return Utf16FromAnsi(text); }

}  // namespace
}  // namespace zelq::proc

BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                    LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION information) {
  using namespace zelq::proc;
  // The converted strings are locals of this function because Request only points into them; they
  // outlast the call to Start.
  std::u16string app = application ? Wide(application) : u"";
  std::u16string line = commandLine ? Wide(commandLine) : u"";
  std::u16string dir = directory ? Wide(directory) : u"";
  Request r;
  r.application = application ? app.c_str() : nullptr;
  r.commandLine = commandLine ? line.c_str() : nullptr;
  r.directory = directory ? dir.c_str() : nullptr;
  r.hasEnvironment = environment != nullptr;
  // wShowWindow means something only when its flag is set, so without the flag it is not read and
  // the child gets no show variable.
  r.showGiven = startup && (startup->dwFlags & STARTF_USESHOWWINDOW);
  r.show = r.showGiven ? startup->wShowWindow : 0;
  return Start(r, information);
}

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                    LPVOID environment, LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION information) {
  zelq::proc::Request r;
  r.application = application;
  r.commandLine = commandLine;
  r.directory = directory;
  r.hasEnvironment = environment != nullptr;
  r.showGiven = startup && (startup->dwFlags & STARTF_USESHOWWINDOW);
  r.show = r.showGiven ? startup->wShowWindow : 0;
  return zelq::proc::Start(r, information);
}

UINT WinExec(LPCSTR commandLine, UINT show) {
  if (!commandLine) return 0;
  // CreateProcessA takes a writable command line, so it is given a copy and the caller's constant
  // text is not exposed.
  std::string line = commandLine;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION information{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information)) {
    DWORD error = GetLastError();
    // Callers take any result above 31 as success, so errors must stay below that. File and path
    // errors are 2 and 3 already; ERROR_BAD_EXE_FORMAT is 193 and would pass for success, so it
    // becomes ERROR_BAD_FORMAT, 11. Other errors give 0.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? error
           : error == ERROR_BAD_EXE_FORMAT                                ? ERROR_BAD_FORMAT
                                                                          : 0;
  }
  // Closing the handles does not end the child. If it is still running when its process object
  // goes, the reaper thread takes over its pidfd.
  CloseHandle(information.hThread);
  CloseHandle(information.hProcess);
  return 33;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The calling process is not a child of its own and has no ProcessObject to ask; as it is making
  // this call, it is still running.
  if (process == GetCurrentProcess()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  // Aliases are resolved first, so a duplicated handle works too. A handle to any other kind of
  // object, such as the hThread of a started process, fails the cast and is refused.
  auto object = std::dynamic_pointer_cast<zelq::ProcessObject>(zelq::ResolveHandle(process));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}
