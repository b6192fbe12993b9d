#include "mfc/exception.h"

#include "win32/errors.h"

// Exceptions are thrown by pointer and the catcher calls Delete, not delete:
// an exception built on the stack or kept in a static clears m_bAutoDelete,
// and Delete then leaves it alone.
void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

int CFileException::OsErrorToException(LONG osError) {
  switch (osError) {
    case ERROR_FILE_NOT_FOUND:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return tooManyOpenFiles;
    // An existing file where a new one was asked for counts as access denied:
    // the framework has no cause of its own for it.
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return accessDenied;
    case ERROR_INVALID_HANDLE:
      return invalidFile;
    case ERROR_NEGATIVE_SEEK:
      return badSeek;
    case ERROR_GEN_FAILURE:
      return hardIO;
    case ERROR_SHARING_VIOLATION:
      return sharingViolation;
    case ERROR_DISK_FULL:
      return diskFull;
    case ERROR_HANDLE_EOF:
      return endOfFile;
    default:
      return genericException;
  }
}

void CFileException::ThrowOsError(LONG osError, LPCSTR fileName) {
  AfxThrowFileException(OsErrorToException(osError), osError, fileName);
}

// Thrown as a heap pointer, the framework's convention: handlers catch
// CException* and call Delete, so a thrown object must be deletable.
void AfxThrowFileException(int cause, LONG osError, LPCSTR fileName) {
  throw new CFileException(cause, osError, fileName);
}
