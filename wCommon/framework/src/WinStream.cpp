/*
 * Implements a stream over an MFC file, with mode_ at zero while it is closed. Open creates or
 * opens the file and returns 0 on failure. Close either flushes in place or, when the whole file
 * is replaced, moves the finished file over the old one. A file not marked finished is deleted and
 * the old one stays.
 */
#include "WinStream.h"

WinStream::WinStream(const char* path, uint32_t openFlags) : path_(path ? path : ""), openFlags_(openFlags) {}

WinStream::~WinStream() {
  // A flush failure cannot leave a destructor; the data is lost either way.
  try {
    Close();
  } catch (CException* e) {
    e->Delete();
  }
}

int32_t WinStream::Open(int32_t mode) {
  if (mode_ != 0) return mode_;
  CFileException error;
  finished_ = false;
  if (!file_.Open(OpenedPath().c_str(), openFlags_ | CFile::modeReadWrite | CFile::typeBinary, &error)) return 0;
  return CStream::Open(mode);
}

void WinStream::Close() {
  if (mode_ == 0) return;
  // Cleared before anything can throw, so the destructor's Close returns at once after a failed
  // one.
  mode_ = 0;
  if (!replaceWhole_) {
    file_.Flush();
    file_.Close();
    return;
  }
  const std::string beside = OpenedPath();
  try {
    file_.Flush();  // on the disk before it takes the old file's place
    file_.Close();
  } catch (...) {
    file_.Abort();
    DeleteFileA(beside.c_str());
    throw;
  }
  if (!finished_) {
    DeleteFileA(beside.c_str());
    return;
  }
  finished_ = false;
  if (!MoveFileExA(beside.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Read before DeleteFileA, which can overwrite the last error.
    const LONG error = static_cast<LONG>(GetLastError());
    DeleteFileA(beside.c_str());
    CFileException::ThrowOsError(error, path_.c_str());
  }
}

uint32_t WinStream::GetPosition() { return static_cast<uint32_t>(file_.GetPosition()); }
uint32_t WinStream::GetLength() { return static_cast<uint32_t>(file_.GetLength()); }
void WinStream::Seek(int32_t offset) { file_.Seek(offset, CFile::begin); }
void WinStream::SetLength(int32_t length) { file_.SetLength(static_cast<ULONGLONG>(static_cast<int64_t>(length))); }
void WinStream::Write(const void* bytes, uint32_t count) { file_.Write(bytes, count); }

// Writes the terminator too: "ab" ended by 0 gives 3 bytes. The terminator has to occur in the
// data, as nothing else ends the scan.
void WinStream::WriteUntil(const void* bytes, uint8_t terminator) {
  auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t n = 0;
  while (p[n] != terminator) ++n;
  Write(bytes, n + 1);
}

uint32_t WinStream::Read(void* bytes, uint32_t count) { return file_.Read(bytes, count); }

int32_t WinStream::ReadUntilLimit(char* buffer, uint8_t terminator, int32_t limit) {
  return CStream::ReadUntilLimit(buffer, terminator, limit);
}
