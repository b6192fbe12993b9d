/*
 * Turns a registry value into a running program. ReadConsolePath fetches the raw text,
 * ConsoleFolder vets it with the two checks and completes its ending, and LaunchConsole quotes it
 * into a command line for WinExec. ConsoleFolder answers an empty string for every refusal, so its
 * caller needs only that one test.
 */
#include "fennagor/fennagor.h"

#include "install/console_path.h"
#include "win32/registered_messages.h"

namespace fennagor {
namespace {

// The default value of the ConsolePath key as 8-bit text, ended at its
// stored length whether or not it was stored with a terminator.
bool ReadConsolePath(std::string* text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, installers::kConsolePathKey, 0, KEY_QUERY_VALUE | installers::kConsolePathView,
                    &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = 0;
  // This query fetches only the type and size; the second one fails if the value has grown since,
  // and the text is then emptied.
  bool ok = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
  if (ok) {
    text->assign(size, '\0');
    ok = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text->data()), &size) == ERROR_SUCCESS;
    text->resize(ok ? size : 0);
  }
  RegCloseKey(key);
  while (!text->empty() && text->back() == '\0') text->pop_back();
  return ok;
}

bool IsAbsoluteFolder(const std::string& folder) {
  // Setting bit 0x20 folds the case: 'C' (0x43) becomes 'c' (0x63).
  bool drive = folder.size() >= 3 && ((folder[0] | 0x20) >= 'a' && (folder[0] | 0x20) <= 'z') && folder[1] == ':' &&
               folder[2] == '\\';
  bool network = folder.size() >= 3 && folder[0] == '\\' && folder[1] == '\\' && folder[2] != '\\';
  return drive || network;
}

bool HoldsQuoteOrControl(const std::string& text) {
  // Unsigned, so that bytes from 0x80 up do not compare as negative and count as control
  // characters.
  for (unsigned char c : text)
    if (c == '"' || c < 0x20) return true;
  return false;
}

}  // namespace

std::string ConsoleFolder() {
  std::string folder;
  if (!ReadConsolePath(&folder) || folder.empty()) return {};
  if (!IsAbsoluteFolder(folder) || HoldsQuoteOrControl(folder)) return {};
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

std::string ConsoleCommandLine(const std::string& folder, UINT message, DWORD processId) {
  return "\"" + folder + kConsoleProgram + "\" " + std::to_string(message) + " " + std::to_string(processId);
}

bool LaunchConsole(const std::string& screenshot) {
  std::string folder = ConsoleFolder();
  if (folder.empty()) return false;
  UINT message = RegisterWindowMessageA(kRunDialogMessage);
  std::string commandLine = ConsoleCommandLine(folder, message, GetCurrentProcessId());
  if (!screenshot.empty()) commandLine += " --screenshot \"" + screenshot + "\"";
  // WinExec answers a value above 31 on success, else an error code.
  return WinExec(commandLine.c_str(), SW_SHOWNORMAL) > 31;
}

}  // namespace fennagor
