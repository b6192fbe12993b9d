// The caller's memory as the driver reaches it: by address, every access
// checked, and never past what the caller said a buffer holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "DriverProtocol.h"
#include "zelq/device.h"

namespace zelqbus {

class CallerMemory {
 public:
  // Deferred: writes are kept, in order, until Flush, so that they can be
  // made after the engine's lock is let go; a write then answers only
  // whether its address could be one.
  explicit CallerMemory(zelq::DeviceCaller& caller, bool deferred = false) : caller_(caller), deferred_(deferred) {}

  bool Read(uint64_t address, void* to, size_t size) { return address && caller_.ReadMemory(address, to, size); }
  // A read confirmed by the next Read, which must come before its bytes are
  // acted on.
  bool ReadUnconfirmed(uint64_t address, void* to, size_t size) {
    return address && caller_.ReadMemoryUnconfirmed(address, to, size);
  }
  bool Write(uint64_t address, const void* from, size_t size);
  // Makes the kept writes; false from the first that fails.
  bool Flush();
  bool HasKeptWrites() const { return !kept_.empty(); }
  template <class T>
  bool Read(uint64_t address, T* value) {
    return Read(address, value, sizeof *value);
  }
  template <class T>
  bool Write(uint64_t address, const T& value) {
    return Write(address, &value, sizeof value);
  }

  // UTF-16 text into a text buffer: at most capacity / 2 - 1 units and the
  // terminator. False for a buffer that cannot hold even the terminator.
  bool WriteText(const BufferRef& ref, const std::u16string& text);
  // A number into a value buffer (capacity at least 8).
  bool WriteValue(const BufferRef& ref, uint64_t value);
  // Text the caller filled: up to its terminator or the capacity, whichever
  // comes first.
  bool ReadText(const BufferRef& ref, std::u16string* text);

  // A failure into the caller's status record: the code and the driver
  // file, cut to 79 characters and terminated, or all 80 bytes without a
  // terminator when asked to misbehave so.
  bool WriteStatus(uint64_t address, int32_t code, const std::string& file, bool unterminated = false);

  zelq::DeviceCaller& Caller() { return caller_; }

 private:
  struct Kept {
    uint64_t address;
    size_t offset;  // into bytes_
    size_t size;
  };
  zelq::DeviceCaller& caller_;
  const bool deferred_;
  std::vector<Kept> kept_;
  std::vector<uint8_t> bytes_;
};

}  // namespace zelqbus
