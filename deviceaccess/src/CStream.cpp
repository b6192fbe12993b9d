#include "CStream.h"

#include <algorithm>
#include <cstring>
#include <memory>

int32_t CStream::Open(int32_t mode) {
  mode_ = mode;
  return mode_;
}

void CStream::Close() { mode_ = 0; }

bool CStream::AtEnd() { return GetLength() == GetPosition(); }

void CStream::WriteCString(const char* text) { WriteUntil(text, 0); }

void CStream::WritePString(const uint8_t* text) { Write(text, 1u + text[0]); }

void CStream::WriteByte(uint8_t value) { Write(&value, 1); }

void CStream::WriteBool(bool value) { WriteByte(value ? 1 : 0); }

void CStream::WriteShort(int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Write(bytes, 2);
}

void CStream::WriteInt(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                      static_cast<uint8_t>(v >> 24)};
  Write(bytes, 4);
}

void CStream::WritePoint(const int16_t* point) {
  WriteShort(point[0]);
  WriteShort(point[1]);
}

void CStream::WriteRect(const int16_t* rect) {
  WritePoint(rect);
  WritePoint(rect + 2);
}

namespace {

// Strings are read a block at a time and the stream set back to just past
// the terminator: a long string costs a few reads instead of one per byte.
constexpr uint32_t kFirstBlock = 256;
constexpr uint32_t kLargestBlock = 1024 * 1024;
constexpr uint32_t kLastSeekable = 0x7FFFFFFF;  // Seek takes a signed offset

struct Scan {
  uint32_t consumed = 0;  // terminator included
  bool found = false;
};

// Consumes bytes through the terminator, at most `most` of them; hands the
// bytes before it to take(bytes, count) in order.
template <class Take>
Scan ScanUntil(CStream& stream, uint8_t terminator, uint32_t most, Take&& take) {
  Scan scan;
  uint8_t first[kFirstBlock];
  std::unique_ptr<uint8_t[]> large;
  uint8_t* block = first;
  uint32_t blockSize = kFirstBlock;
  uint32_t position = stream.GetPosition();
  while (scan.consumed < most) {
    uint32_t want = std::min(blockSize, most - scan.consumed);
    // Past where Seek reaches, read what can be kept: nothing to set back.
    if (position > kLastSeekable - want) want = 1;
    uint32_t got = stream.Read(block, want);
    if (got == 0) break;
    auto* end = static_cast<const uint8_t*>(memchr(block, terminator, got));
    uint32_t before = end ? static_cast<uint32_t>(end - block) : got;
    take(block, before);
    if (end) {
      scan.consumed += before + 1;
      scan.found = true;
      if (before + 1 < got) stream.Seek(static_cast<int32_t>(position + before + 1));
      break;
    }
    scan.consumed += got;
    position += got;
    if (got < want) break;  // the end: no read to learn it again
    if (blockSize < kLargestBlock) {
      blockSize = std::min(blockSize * 16, kLargestBlock);
      large = std::make_unique_for_overwrite<uint8_t[]>(blockSize);
      block = large.get();
    }
  }
  return scan;
}

}  // namespace

int32_t CStream::ReadUntil(char* buffer, int32_t size, uint8_t terminator) {
  if (size <= 0) return 0;
  const auto room = static_cast<uint32_t>(size - 1);
  uint32_t stored = 0;
  Scan scan = ScanUntil(*this, terminator, 0x7FFFFFFF, [&](const uint8_t* bytes, uint32_t count) {
    uint32_t kept = std::min(count, room - stored);
    memcpy(buffer + stored, bytes, kept);
    stored += kept;
  });
  // The terminator is kept only with room for the NUL after it.
  if (scan.found && terminator != 0 && stored < room) buffer[stored++] = static_cast<char>(terminator);
  buffer[stored] = 0;
  if (!scan.found && scan.consumed < 0x7FFFFFFF) return 0;  // the stream ended first
  return static_cast<int32_t>(scan.consumed);
}

int32_t CStream::ReadUntilLimit(char* buffer, uint8_t terminator, int32_t limit) {
  if (limit <= 0) return 1;
  uint32_t stored = 0;
  Scan scan = ScanUntil(*this, terminator, static_cast<uint32_t>(limit), [&](const uint8_t* bytes, uint32_t count) {
    memcpy(buffer + stored, bytes, count);
    stored += count;
  });
  if (scan.found) {
    buffer[stored] = static_cast<char>(terminator);
    return static_cast<int32_t>(stored + 1);
  }
  if (stored == static_cast<uint32_t>(limit)) return limit + 1;
  buffer[stored] = 0;  // a short file leaves a terminated text, never stale bytes
  return 0;
}

int32_t CStream::ReadCString(char* buffer, int32_t size) { return ReadUntil(buffer, size, 0); }

void CStream::ReadPString(uint8_t* buffer) {
  buffer[0] = ReadByte();
  memset(buffer + 1, 0, 255);
  Read(buffer + 1, buffer[0]);
}

uint8_t CStream::ReadByte() {
  uint8_t v = 0;
  Read(&v, 1);
  return v;
}

bool CStream::ReadBool() { return ReadByte() != 0; }

int16_t CStream::ReadShort() {
  uint8_t b[2] = {0, 0};
  if (Read(b, 2) != 2) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

int32_t CStream::ReadInt() {
  uint8_t b[4] = {0, 0, 0, 0};
  if (Read(b, 4) != 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void CStream::ReadPoint(int16_t* point) {
  point[0] = ReadShort();
  point[1] = ReadShort();
}

void CStream::ReadRect(int16_t* rect) {
  for (int i = 0; i < 4; ++i) rect[i] = ReadShort();
}
