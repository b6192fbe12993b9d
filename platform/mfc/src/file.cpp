#include "mfc/file.h"

#include "win32/errors.h"
#include "win32/synch.h"
#include "zelq/ansi.h"
#include "zelq/paths.h"

namespace {

// The full Windows path of a name, as the file is known afterwards.
std::string FullPath(LPCSTR name) {
  std::string full;
  uint32_t error = 0;
  if (!zelq::FullWindowsPath(zelq::Utf8FromAnsi(name), &full, &error)) return name;
  return zelq::AnsiFromUtf8(full);
}

bool ShareModeOf(UINT flags, DWORD* share) {
  switch (flags & 0x70) {
    // The compatibility mode of old DOS files is treated as exclusive, as the
    // framework does on every 32-bit system.
    case CFile::shareCompat:
    case CFile::shareExclusive:
      *share = 0;
      return true;
    case CFile::shareDenyWrite:
      *share = FILE_SHARE_READ;
      return true;
    case CFile::shareDenyRead:
      *share = FILE_SHARE_WRITE;
      return true;
    case CFile::shareDenyNone:
      *share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      return true;
    default:
      return false;
  }
}

}  // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCSTR fileName, UINT openFlags) : CFile() {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
  if (m_hFile != hFileNull) Abort();
  DWORD share = 0;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD osError = ERROR_INVALID_PARAMETER;
  // Access mode 3 is not "read and write" (that is 2) but invalid, and is
  // refused before the file is touched.
  if (fileName && (openFlags & 3) != 3 && ShareModeOf(openFlags, &share)) {
    DWORD access = (openFlags & 3) == modeRead    ? GENERIC_READ
                   : (openFlags & 3) == modeWrite ? GENERIC_WRITE
                                                  : GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = !(openFlags & modeCreate)      ? OPEN_EXISTING
                        : (openFlags & modeNoTruncate) ? OPEN_ALWAYS
                                                       : CREATE_ALWAYS;
    file = CreateFileA(fileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    osError = GetLastError();
  }
  // The file is known by its full path afterwards, even when opened by a
  // relative name and even when the open failed (the error names it so).
  std::string path = fileName ? FullPath(fileName) : std::string();
  if (file == INVALID_HANDLE_VALUE) {
    if (error) {
      error->m_cause = CFileException::OsErrorToException(static_cast<LONG>(osError));
      error->m_lOsError = static_cast<LONG>(osError);
      error->m_strFileName = path.c_str();
    }
    return FALSE;
  }
  m_hFile = file;
  m_bCloseOnDelete = TRUE;
  m_strFileName = path.c_str();
  return TRUE;
}

void CFile::ThrowLastError() const { CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName); }

UINT CFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  DWORD done = 0;
  if (!ReadFile(m_hFile, buffer, count, &done, nullptr)) ThrowLastError();
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  DWORD done = 0;
  if (!WriteFile(m_hFile, buffer, count, &done, nullptr)) ThrowLastError();
  // A short write succeeds as a call but means the volume is full; the
  // framework reports it as such, with no operating system code (-1).
  if (done != count) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  LONG high = static_cast<LONG>(offset >> 32);
  DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFF), &high, from);
  // 0xFFFFFFFF is also a valid low half of a position past 4 GB; only the
  // last error tells a failure from it.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) ThrowLastError();
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetPosition() const {
  LONG high = 0;
  DWORD low = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) ThrowLastError();
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetLength() const {
  DWORD high = 0;
  DWORD low = GetFileSize(m_hFile, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) ThrowLastError();
  return (static_cast<ULONGLONG>(high) << 32) | low;
}

void CFile::SetLength(ULONGLONG length) {
  Seek(static_cast<LONGLONG>(length), begin);
  if (!SetEndOfFile(m_hFile)) ThrowLastError();
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  if (!FlushFileBuffers(m_hFile)) ThrowLastError();
}

// The object is closed even when CloseHandle fails, and only then throws:
// a second Close, or the destructor, must not try the handle again.
void CFile::Close() {
  bool failed = m_hFile != hFileNull && !CloseHandle(m_hFile);
  DWORD osError = GetLastError();
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  CString name = m_strFileName;
  m_strFileName.Empty();
  if (failed) CFileException::ThrowOsError(static_cast<LONG>(osError), name);
}

void CFile::Abort() {
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
}
