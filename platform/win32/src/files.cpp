/*
 * Opens devices by their "\\.\NAME" path and returns a handle to them; a path of another form ends
 * in ERROR_FILE_NOT_FOUND. The wide entry point converts its name to UTF-8 and goes through the
 * narrow one, where the name alone decides the outcome and failures are reported through the last
 * error.
 */
#include "device_internal.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "zelq/text.h"

namespace {

// "\\.\NAME" -> NAME; empty for any other name.
std::string DeviceName(const std::string& path) {
  // The size check keeps the bare prefix out: "\\.\Echo" gives "Echo", "\\.\" alone gives nothing.
  if (path.size() > 4 && path[0] == '\\' && path[1] == '\\' && path[2] == '.' && path[3] == '\\')
    return path.substr(4);
  return {};
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string device = DeviceName(name);
  if (!device.empty()) {
    uint32_t error = 0;
    auto object = zelq::OpenDevice(device, &error);
    if (!object) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    return zelq::InsertHandle(object);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(zelq::Utf8FromUtf16(name).c_str(), access, share, security, disposition, flags,
                     templateFile);
}
