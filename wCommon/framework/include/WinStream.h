// WinStream: the settings stream over a file of the machine.
#pragma once
#include <string>

#include "CStream.h"
#include "mfc/afx.h"

class WinStream : public CStream {
 public:
  // Keeps the path and the class library's open flags; the file stays closed
  // until Open. Flags used: 0 (must exist), 0x1000 (create or empty), 0x3000
  // (create when missing, keep otherwise).
  WinStream(const char* path, uint32_t openFlags);
  ~WinStream() override;

  // Opens the file read-write, binary and unshared, so nobody else can use it
  // while it is open. 0 on failure, never an exception.
  int32_t Open(int32_t mode) override;
  // Flushes and closes an open file.
  void Close() override;

  // Makes the stream write its file whole or not at all (call before Open):
  // the bytes go to a file beside it (its name and ".new"), which Close puts
  // in the file's place in one step once Finish was called. Closed
  // unfinished (a save that failed midway) the file beside goes and the old
  // file stays as it was, as it does when the program is killed meanwhile.
  // Close throws CFileException when the file cannot be replaced.
  void ReplaceWhole() { replaceWhole_ = true; }
  // What was written is complete.
  void Finish() { finished_ = true; }
  uint32_t GetPosition() override;
  uint32_t GetLength() override;
  void Seek(int32_t offset) override;
  void SetLength(int32_t length) override;
  void Write(const void* bytes, uint32_t count) override;
  void WriteUntil(const void* bytes, uint8_t terminator) override;
  uint32_t Read(void* bytes, uint32_t count) override;
  int32_t ReadUntilLimit(char* buffer, uint8_t terminator, int32_t limit) override;

 private:
  std::string OpenedPath() const { return replaceWhole_ ? path_ + ".new" : path_; }

  std::string path_;
  uint32_t openFlags_;
  bool replaceWhole_ = false;
  bool finished_ = false;
  CFile file_;
};
