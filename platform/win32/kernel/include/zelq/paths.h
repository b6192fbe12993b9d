// Windows paths of the simulated machine and the host paths behind them.
//
// The Windows directory (machine setting "windows.directory", default
// "C:\Windows") lies in MachineRoot()/Windows; every other path of drive X:
// lies in MachineRoot()/drive_x. So "C:\Windows\ZELQ" is Windows/ZELQ and
// "C:\Program Files" is drive_c/Program Files. Drive C: and the Windows
// directory always exist; another drive exists when its folder does.
//
// A Windows path may use '\' or '/', be absolute ("C:\x"), rooted ("\x", on
// the current drive), drive-relative ("C:x") or relative to the current
// directory; "." and ".." are resolved by name and never climb above the
// drive's root, so no Windows path leads out of the machine. Each component
// is looked up without regard to case against what exists; components that
// do not exist keep the case they were given (what a creation will use).
//
// Texts here are UTF-8, on both sides.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace zelq {

struct ResolvedPath {
  std::string windows;         // the full Windows path, as given but normalised
  std::filesystem::path host;  // existing components spelled as on disk
  bool exists = false;         // the whole path exists
  bool parentExists = false;   // the folder that holds the last component exists
};

// Resolves a Windows path. False with a Win32 error code for an empty path
// (ERROR_PATH_NOT_FOUND), a name with a character Windows refuses
// (ERROR_INVALID_NAME) or a network path (ERROR_BAD_NETPATH).
bool ResolveWindowsPath(const std::string& path, ResolvedPath* out, uint32_t* error);
// Only the `windows` part of the above, which asks nothing of the disk.
bool FullWindowsPath(const std::string& path, std::string* full, uint32_t* error);

// The host path of a Windows path; empty when the path cannot be resolved.
std::string HostPathFromWindows(const std::string& windowsPath);
// The Windows path of a host path; empty when it lies outside the machine.
std::string WindowsPathFromHost(const std::string& hostPath);

// "C:\Windows" unless the machine settings say otherwise.
std::string WindowsDirectory();
// "C:\Program Files" unless the machine setting "windows.programfiles" says
// otherwise. Created when missing, as it always exists on Windows.
std::string ProgramFilesDirectory();

// The process's current directory. It starts as the Windows path of the host
// working directory when that lies inside the machine (a starter of a program
// sets the child's host working directory), else as "C:\".
std::string CurrentDirectory();
// False with ERROR_FILE_NOT_FOUND/ERROR_PATH_NOT_FOUND when the folder does
// not exist, ERROR_DIRECTORY when it is a file.
bool ChangeCurrentDirectory(const std::string& path, uint32_t* error);

// The variable through which a starter tells a program of ours its Windows
// image path (e.g. "C:\Windows\ZELQ\Apps\Tavelorn 64.exe").
inline constexpr char kModulePathVariable[] = "ZELQ_MODULE_PATH";
// The running program's Windows path: the variable above when set, else
// "<Program Files>\ZELQ\<host program name>.exe".
std::string ModulePath();

}  // namespace zelq
