#include "CStream.h"

#include <cstring>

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

int32_t CStream::ReadUntil(char* buffer, int32_t size, uint8_t terminator) {
  if (size <= 0) return 0;
  int32_t stored = 0;
  int32_t consumed = 0;
  for (;;) {
    if (AtEnd()) {
      buffer[stored] = 0;
      return 0;
    }
    uint8_t byte = 0;
    if (Read(&byte, 1) != 1) {
      buffer[stored] = 0;
      return 0;
    }
    ++consumed;
    if (byte == terminator) {
      buffer[stored] = static_cast<char>(byte);
      if (terminator != 0 && stored + 1 < size) buffer[stored + 1] = 0;
      return consumed;
    }
    if (stored < size - 1) buffer[stored++] = static_cast<char>(byte);
    if (consumed == 0x7FFFFFFF) {
      buffer[stored] = 0;
      return consumed;
    }
  }
}

int32_t CStream::ReadUntilLimit(char* buffer, uint8_t terminator, int32_t limit) {
  int32_t i = 0;
  while (i < limit) {
    if (AtEnd() || Read(buffer + i, 1) != 1) {
      buffer[i] = 0;  // a short file leaves a terminated text, never stale bytes
      return 0;
    }
    if (static_cast<uint8_t>(buffer[i]) == terminator) break;
    ++i;
  }
  return i + 1;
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
