// CStream: the settings byte stream under the prefs files and the console
// settings files. Fields follow one another with no gaps or tags; integers are
// little-endian; C strings end with one NUL. A file written by one build must
// read back in any other, so these encodings never change.
#pragma once
#include <cstdint>

class CStream {
 public:
  CStream() = default;
  virtual ~CStream() = default;

  // Opens the stream with the given mode (every caller uses 3); nonzero on
  // success, 0 on failure (never throws). Opening an open stream changes
  // nothing and answers its mode.
  virtual int32_t Open(int32_t mode);
  virtual void Close();
  virtual int32_t IsOpen() { return mode_; }
  // True when the position has reached the length (compared as 32-bit values).
  virtual bool AtEnd();
  virtual uint32_t GetPosition() = 0;
  virtual uint32_t GetLength() = 0;
  virtual void Seek(int32_t offset) = 0;  // from the start
  virtual void SetLength(int32_t length) = 0;

  virtual void Write(const void* bytes, uint32_t count) = 0;
  // Writes the bytes up to and including the first byte equal to terminator.
  virtual void WriteUntil(const void* bytes, uint8_t terminator) = 0;
  virtual void WriteCString(const char* text);
  // text holds a length byte followed by the characters; writes 1 + length bytes.
  virtual void WritePString(const uint8_t* text);
  virtual void WriteByte(uint8_t value);
  virtual void WriteBool(bool value);
  virtual void WriteShort(int16_t value);
  virtual void WriteInt(int32_t value);
  virtual void WritePoint(const int16_t* point);  // two 16-bit fields
  virtual void WriteRect(const int16_t* rect);    // four 16-bit fields

  // Reads up to count bytes, fewer only at the end; answers how many were read.
  virtual uint32_t Read(void* bytes, uint32_t count) = 0;
  // Reads through the terminator, storing at most size - 1 bytes and always
  // terminating the buffer; bytes past that are consumed and dropped, so the
  // fields that follow stay in step. A nonzero terminator is stored when it
  // fits before the NUL. Answers the bytes consumed including the
  // terminator, 0 when the stream ended first.
  virtual int32_t ReadUntil(char* buffer, int32_t size, uint8_t terminator);
  // Reads bytes into buffer until the terminator (stored) or limit bytes.
  // Answers the bytes stored including the terminator, limit + 1 when limit
  // bytes came without one (buffer then holds no terminator), 0 when the
  // stream ended first (buffer terminated where it ended), 1 for limit <= 0.
  // buffer must hold limit + 1 bytes. Streams implement it; the algorithm
  // here is what they call.
  virtual int32_t ReadUntilLimit(char* buffer, uint8_t terminator, int32_t limit) = 0;
  // ReadUntil with terminator 0.
  virtual int32_t ReadCString(char* buffer, int32_t size);
  // Reads a length byte and that many characters into a 256-byte buffer.
  virtual void ReadPString(uint8_t* buffer);
  // Typed reads yield 0 for the bytes the stream no longer has.
  virtual uint8_t ReadByte();
  virtual bool ReadBool();
  virtual int16_t ReadShort();
  virtual int32_t ReadInt();
  virtual void ReadPoint(int16_t* point);
  virtual void ReadRect(int16_t* rect);

 protected:
  int32_t mode_ = 0;
};
