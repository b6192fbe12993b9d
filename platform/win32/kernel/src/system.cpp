/*
 * Answers questions about the Windows version and turns error codes into text.
 * MachineWindowsVersion parses the machine's settings on each call and keeps no copy here; the
 * GetVersionEx forms and the IsWindows checks all take their answer from it. The FormatMessage
 * forms share one template that looks the code up in a fixed table, then either fills the caller's
 * buffer or hands out allocated memory, which the caller gives back through LocalFree.
 */
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "text_out.h"
#include "win32/errors.h"
#include "win32/system.h"
#include "zelq/machine.h"
#include "zelq/version.h"

namespace zelq {

WindowsVersion MachineWindowsVersion() {
  WindowsVersion version;
  std::istringstream text(MachineSetting("windows.version", "10.0.19045"));
  // The numbers are read into locals first, so a malformed setting cannot leave a half-replaced
  // version. "10.0.19045" gives 10, 0 and 19045; "10.0" fails at the second dot, and version keeps
  // the values it was constructed with.
  uint32_t major = 0, minor = 0, build = 0;
  char dot1 = 0, dot2 = 0;
  if (text >> major >> dot1 >> minor >> dot2 >> build && dot1 == '.' && dot2 == '.') {
    version.major = major;
    version.minor = minor;
    version.build = build;
  }
  version.servicePack = MachineSetting("windows.servicepack");
  const std::string prefix = "Service Pack ";
  // rfind at position 0 tests whether the text starts with the prefix. "Service Pack 3" gives 3; a
  // text of another form is still reported as it stands, but sets no number.
  if (version.servicePack.rfind(prefix, 0) == 0)
    version.servicePackMajor = static_cast<uint16_t>(std::atoi(version.servicePack.c_str() + prefix.size()));
  return version;
}

}  // namespace zelq

namespace {

template <class Basic, class Extended>
BOOL FillVersion(Basic* info) {
  // The caller must fill in the size before the call, because it alone tells which of the two
  // structures the pointer leads to. Any other size is refused before a field is written.
  if (!info || (info->dwOSVersionInfoSize != sizeof(Basic) && info->dwOSVersionInfoSize != sizeof(Extended))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  using C = std::remove_reference_t<decltype(info->szCSDVersion[0])>;
  zelq::WindowsVersion version = zelq::MachineWindowsVersion();
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::basic_string<C> csd = zelq::CallerText<C>(version.servicePack);
  // The text is cut to 127 units so that at least one zero from the fill below remains in the
  // 128-unit field to end it.
  csd.resize(std::min<size_t>(csd.size(), 127));
  std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), C{});
  std::copy(csd.begin(), csd.end(), info->szCSDVersion);
  if (info->dwOSVersionInfoSize == sizeof(Extended)) {
    // The extended structure begins with the fields of the basic one, so the same pointer serves
    // for both. The fields below lie past the end of the basic structure and may be written only
    // when the caller announced the larger size.
    auto* ex = reinterpret_cast<Extended*>(info);
    ex->wServicePackMajor = version.servicePackMajor;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

// The system's texts for the error codes programs show, in our own words.
struct Message {
  DWORD code;
  const char* text;
};

// A code missing here makes the message functions fail with ERROR_MR_MID_NOT_FOUND. Texts carry no
// line end, since FormatSystemMessage adds it, and a text containing an insert such as %1 is given
// only to callers that pass FORMAT_MESSAGE_IGNORE_INSERTS.
constexpr Message kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "The function is not valid."},
    {ERROR_FILE_NOT_FOUND, "The file cannot be found."},
    {ERROR_PATH_NOT_FOUND, "The path cannot be found."},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to carry out this command."},
    {ERROR_BAD_FORMAT, "The program's format is not valid."},
    {ERROR_INVALID_DATA, "The data is not valid."},
    {ERROR_OUTOFMEMORY, "There is not enough memory to complete this operation."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not working."},
    {ERROR_SHARING_VIOLATION, "The file is in use by another process and cannot be accessed."},
    {ERROR_HANDLE_EOF, "The end of the file has been reached."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path cannot be found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The syntax of the file name, folder name or volume label is not valid."},
    {ERROR_NEGATIVE_SEEK, "The file pointer cannot be moved before the start of the file."},
    {ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
    {ERROR_BAD_PATHNAME, "The path is not valid."},
    {ERROR_ALREADY_EXISTS, "A file cannot be created when it already exists."},
    {ERROR_ENVVAR_NOT_FOUND, "The environment option cannot be found."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "There are no more data items."},
    {ERROR_DIRECTORY, "The folder name is not valid."},
    {ERROR_NOACCESS, "Access to a memory location is not valid."},
    {ERROR_BADKEY, "The registry key is not valid."},
    {ERROR_CANTOPEN, "The registry key cannot be opened."},
    {ERROR_CANTREAD, "The registry key cannot be read."},
    {ERROR_CANTWRITE, "The registry key cannot be written."},
    {ERROR_KEY_DELETED, "The registry key is marked for deletion and cannot be changed."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_NOT_FOUND, "The element cannot be found."},
    {ERROR_CANCELLED, "The user cancelled the operation."},
    {ERROR_TIMEOUT, "The operation ended because its time ran out."},
    {ERROR_MR_MID_NOT_FOUND, "The text of message number 0x%1 cannot be found in the message file for %2."},
    // Device installation codes that the system describes too.
    {0xE0000000u, "A section name is expected in the INF file."},
    {0xE0000001u, "A section name line of the INF file is not valid."},
    {0xE0000002u, "A section name of the INF file is too long."},
    {0xE0000003u, "The INF file's syntax is not valid."},
    {0xE0000100u, "The INF file is not of the style asked for."},
    {0xE0000101u, "The section cannot be found in the INF file."},
    {0xE0000102u, "The line cannot be found in the INF file."},
    {0xE0000207u, "The device instance exists already."},
    {0xE000020Bu, "The device instance does not exist."},
};

const char* SystemMessage(DWORD code) {
  for (const Message& m : kMessages)
    if (m.code == code) return m.text;
  return nullptr;
}

// "%1" to "%99": where the caller's arguments would go ("%%" is a percent sign).
bool HasInserts(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] >= '1' && text[i + 1] <= '9') return true;
    // The second percent sign is skipped so that it cannot start an insert: "%%1" is a percent
    // sign followed by the digit 1.
    if (text[i + 1] == '%') ++i;
  }
  return false;
}

template <class C>
DWORD FormatSystemMessage(DWORD flags, DWORD code, C* buffer, DWORD size) {
  bool allocate = flags & FORMAT_MESSAGE_ALLOCATE_BUFFER;
  // When allocating, buffer is really the address of the caller's pointer. It is cleared before
  // any check can fail, so after an error the caller finds null there and not a stale address.
  if (allocate && buffer) *reinterpret_cast<C**>(buffer) = nullptr;
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* text = SystemMessage(code);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // Inserts are never filled in, so the caller's arguments are never read:
  // a text that needs them is only given as it stands.
  if (!(flags & FORMAT_MESSAGE_IGNORE_INSERTS) && HasInserts(text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::basic_string<C> message = zelq::CallerText<C>(std::string(text) + "\r\n");
  if (allocate) {
    // Here size is the least number of units to allocate, not a limit. "The file exists." has 16
    // characters and 18 with its line end, so 19 units are needed; a size of 64 gives 64. calloc's
    // zeros end the text, and the returned 18 leaves the terminator out.
    size_t units = std::max<size_t>(message.size() + 1, size);
    auto* memory = static_cast<C*>(std::calloc(units, sizeof(C)));
    if (!memory) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::copy(message.begin(), message.end(), memory);
    *reinterpret_cast<C**>(buffer) = memory;
    return static_cast<DWORD>(message.size());
  }
  DWORD length = zelq::CopyOrNeeded(message, buffer, size);
  // A result larger than the message is taken as the size needed and not as a count of copied
  // units, so it is turned into an error and 0.
  if (length > message.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return length;
}

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) { return FillVersion<OSVERSIONINFOA, OSVERSIONINFOEXA>(info); }
BOOL GetVersionExW(LPOSVERSIONINFOW info) { return FillVersion<OSVERSIONINFOW, OSVERSIONINFOEXW>(info); }

bool IsWindowsVersionOrGreater(WORD major, WORD minor, WORD servicePackMajor) {
  zelq::WindowsVersion v = zelq::MachineWindowsVersion();
  // The first part that differs decides. Version 10.0 against 6.1 is settled by 10 > 6 without
  // looking at the minor number, and the service pack counts only when major and minor are both
  // equal. The build number plays no part.
  if (v.major != major) return v.major > major;
  if (v.minor != minor) return v.minor > minor;
  return v.servicePackMajor >= servicePackMajor;
}

bool IsWindowsVistaOrGreater() { return IsWindowsVersionOrGreater(6, 0, 0); }

// The message source, the language and the insert arguments are ignored. The type of buffer picks
// the character type of the shared template.
DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*) {
  return FormatSystemMessage(flags, messageId, buffer, size);
}

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list*) {
  return FormatSystemMessage(flags, messageId, buffer, size);
}

// The memory must come from the C allocator, as the buffers of FormatSystemMessage do. Null is
// accepted, since free ignores it, and the null returned is how LocalFree reports success.
HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
