// The class library's exceptions. They are thrown as pointers to objects made
// with new and caught as CException*; the catcher ends one with Delete().
#pragma once
#include "mfc/string.h"
#include "win32/types.h"

class CException {
 public:
  explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
  virtual ~CException() = default;
  // Frees an exception that was thrown (made with new and auto-deleting).
  void Delete();

  BOOL m_bAutoDelete;
};

class CFileException : public CException {
 public:
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };

  explicit CFileException(int cause = none, LONG osError = -1, LPCSTR fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

  // The cause that stands for a system error code.
  static int OsErrorToException(LONG osError);
  // Throws the exception for a system error code.
  [[noreturn]] static void ThrowOsError(LONG osError, LPCSTR fileName = nullptr);

  int m_cause;
  LONG m_lOsError;  // the system error code, -1 when none
  CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCSTR fileName = nullptr);
