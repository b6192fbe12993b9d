// CFile: a file of the machine through a Windows file handle.
#pragma once
#include "mfc/exception.h"
#include "mfc/string.h"
#include "win32/files.h"

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,  // as shareExclusive
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,      // create, or empty an existing file
    modeNoTruncate = 0x2000,  // with modeCreate: keep an existing file
    typeText = 0x4000,
    typeBinary = 0x8000,  // a CFile never translates; accepted for the callers
  };
  enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

  inline static const HANDLE hFileNull = INVALID_HANDLE_VALUE;

  CFile();
  // Wraps an open handle, which the object does not close when destroyed.
  explicit CFile(HANDLE file);
  // Opens or throws the CFileException* of the failure.
  CFile(LPCSTR fileName, UINT openFlags);
  // Closes the file when the object owns it; never throws.
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens the file (closing one this object held). On failure answers FALSE
  // and, when error is given, fills its cause, system error code and name.
  virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
  // Reads up to count bytes; answers how many (0 at the end of the file).
  virtual UINT Read(void* buffer, UINT count);
  // Writes all count bytes or throws (diskFull when the disk is full).
  virtual void Write(const void* buffer, UINT count);
  // Moves the position from begin, current or end; answers the new position.
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  // Cuts or extends the file; the position moves to the new end.
  virtual void SetLength(ULONGLONG length);
  virtual void Flush();
  // Closes the file; throws when the system refuses.
  virtual void Close();
  // Closes the file, ignoring every failure.
  virtual void Abort();
  // The full Windows path of the open file.
  virtual CString GetFilePath() const { return m_strFileName; }

  HANDLE m_hFile;

 protected:
  BOOL m_bCloseOnDelete;
  CString m_strFileName;

 private:
  [[noreturn]] void ThrowLastError() const;
};
