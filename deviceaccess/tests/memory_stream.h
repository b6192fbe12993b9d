// A CStream over a byte vector, for tests of the encodings.
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "CStream.h"

// Keeps a growing byte vector and one position shared by reads and writes, so a test that has
// written must seek back before it reads. Writing past the end grows the vector and fills a gap
// with zeros.
class MemoryStream : public CStream {
 public:
  std::vector<uint8_t> bytes;
  uint32_t pos = 0;

  uint32_t GetPosition() override { return pos; }
  uint32_t GetLength() override { return static_cast<uint32_t>(bytes.size()); }
  void Seek(int32_t offset) override { pos = static_cast<uint32_t>(offset); }
  void SetLength(int32_t length) override { bytes.resize(static_cast<size_t>(length)); }
  void Write(const void* data, uint32_t count) override {
    if (bytes.size() < pos + count) bytes.resize(pos + count);
    memcpy(bytes.data() + pos, data, count);
    pos += count;
  }
  // Writes the terminator too, so "ab" with terminator 0 stores three bytes. The data must contain
  // the terminator, as nothing else ends the search.
  void WriteUntil(const void* data, uint8_t terminator) override {
    auto* p = static_cast<const uint8_t*>(data);
    uint32_t n = 0;
    while (p[n] != terminator) ++n;
    Write(data, n + 1);
  }
  uint32_t Read(void* data, uint32_t count) override {
    // Clamping pos to the length first keeps the unsigned subtraction from wrapping when the
    // position lies past the end. With 10 bytes, position 8 and count 4, two bytes are read.
    uint32_t n = std::min<uint32_t>(count, GetLength() - std::min(pos, GetLength()));
    if (n) memcpy(data, bytes.data() + pos, n);
    pos += n;
    return n;
  }
  int32_t ReadUntilLimit(char* buffer, uint8_t terminator, int32_t limit) override {
    return CStream::ReadUntilLimit(buffer, terminator, limit);
  }
};
