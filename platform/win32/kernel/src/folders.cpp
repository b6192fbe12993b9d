// The Windows calls over the machine's paths (zelq/paths.h).
#include "text_out.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/shell.h"
#include "win32/system.h"
#include "zelq/paths.h"

namespace {

template <class C>
UINT WindowsDirectoryInto(C* buffer, UINT size) {
  return zelq::CopyOrNeeded(zelq::CallerText<C>(zelq::WindowsDirectory()), buffer, size);
}

template <class C>
UINT SystemDirectoryInto(C* buffer, UINT size) {
  return zelq::CopyOrNeeded(zelq::CallerText<C>(zelq::WindowsDirectory() + "\\System32"), buffer, size);
}

template <class C>
DWORD CurrentDirectoryInto(DWORD size, C* buffer) {
  return zelq::CopyOrNeeded(zelq::CallerText<C>(zelq::CurrentDirectory()), buffer, size);
}

// Moves only the current directory kept in zelq/paths; the host process's own working directory
// stays put. The last error is written on failure alone, with the code ChangeCurrentDirectory
// chose.
template <class C>
BOOL ChangeDirectory(const C* path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint32_t error = 0;
  if (!zelq::ChangeCurrentDirectory(zelq::Utf8FromCaller(path), &error)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

template <class C>
DWORD ModuleFileNameInto(C* buffer, DWORD size) {
  std::basic_string<C> path = zelq::CallerText<C>(zelq::ModulePath());
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The terminator needs a unit too. A 10-unit path with size 10 copies 9 units, ends them with a
  // null and returns 10; a full copy returns the length, which is below size, so callers can tell
  // the two apart.
  if (path.size() + 1 > size) {
    std::copy(path.begin(), path.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  return static_cast<DWORD>(path.size());
}

}  // namespace

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) { return WindowsDirectoryInto(buffer, size); }
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return WindowsDirectoryInto(buffer, size); }
UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return SystemDirectoryInto(buffer, size); }
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return SystemDirectoryInto(buffer, size); }
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) { return CurrentDirectoryInto(size, buffer); }
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) { return CurrentDirectoryInto(size, buffer); }
BOOL SetCurrentDirectoryA(LPCSTR path) { return ChangeDirectory(path); }
BOOL SetCurrentDirectoryW(LPCWSTR path) { return ChangeDirectory(path); }
// The module handle is ignored: every caller gets the program's own path.
DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) { return ModuleFileNameInto(buffer, size); }
DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) { return ModuleFileNameInto(buffer, size); }

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  // The create flag is masked off because ProgramFilesDirectory() tries to make the folder on
  // every call anyway.
  if (!path || (folder & ~CSIDL_FLAG_CREATE) != CSIDL_PROGRAM_FILES) return E_INVALIDARG;
  std::u16string text = zelq::Utf16FromUtf8(zelq::ProgramFilesDirectory());
  // Any result but the text's own length counts as failure.
  return zelq::CopyOrNeeded(text, path, MAX_PATH) == text.size() ? S_OK : E_FAIL;
}
