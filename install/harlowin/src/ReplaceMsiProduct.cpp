#include <cstdlib>
#include <cstring>
#include <vector>

#include "harlowin/harlowin.h"

namespace harlowin {
namespace {

// A text the system writes into a caller's buffer of a given size, answering
// its length or, when the buffer is too small, the size it needs.
template <class Read>
std::string SystemText(Read read) {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD length = read(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

// The service pack of an "Service Pack N" text; 0 for none or another text.
int ServicePack(const char* csd) {
  static constexpr char kPrefix[] = "Service Pack ";
  if (std::strncmp(csd, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  return std::atoi(csd + sizeof kPrefix - 1);
}

std::string CurrentFolder() {
  return SystemText([](char* b, DWORD n) { return GetCurrentDirectoryA(n, b); });
}

// "<what>: <the system's text for the code>".
std::string Failure(const std::string& what, DWORD code) {
  char text[512] = "";
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (message.empty()) message = "error " + std::to_string(code);
  return what + ": " + message;
}

}  // namespace

std::string UninstallArguments(const OSVERSIONINFOA* version) {
  bool xpBeforeSp2 =
      version && version->dwMajorVersion == 5 && version->dwMinorVersion == 1 && ServicePack(version->szCSDVersion) < 2;
  return std::string(xpBeforeSp2 ? "/q /x " : "/quiet /passive /uninstall ") + kProductCode;
}

std::string MsiexecCommand() {
  std::string system = SystemText([](char* b, DWORD n) { return GetSystemDirectoryA(b, n); });
  return "\"" + system + "\\msiexec.exe\"";
}

bool ReplaceMsiProduct(std::string* failure) {
  std::string fail;
  if (!failure) failure = &fail;
  // Without the new package the old product stays: removing it first would
  // leave no driver at all.
  std::string folder = CurrentFolder();
  std::string package = folder + "\\installer.msi";
  if (folder.empty() || GetFileAttributesA(package.c_str()) == INVALID_FILE_ATTRIBUTES) {
    DWORD code = folder.empty() ? ERROR_PATH_NOT_FOUND : GetLastError();
    *failure = Failure("The package " + package + " cannot be used", code);
    return false;
  }

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  std::string uninstall = MsiexecCommand() + " " + UninstallArguments(GetVersionExA(&version) ? &version : nullptr);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process{};
  if (CreateProcessA(nullptr, uninstall.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                     folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }

  std::string install = MsiexecCommand() + " /i \"" + package + "\"";
  UINT started = WinExec(install.c_str(), SW_SHOWNORMAL);
  if (started > 31) return true;
  // WinExec answers the error code itself; 0 is out of resources.
  *failure = Failure("The Windows Installer " + MsiexecCommand() + " cannot be started",
                     started ? started : ERROR_NOT_ENOUGH_MEMORY);
  return false;
}

}  // namespace harlowin
