// Calling the client callback that a driver record names, by record type.
// The user-mode session and the kernel bus client dispatch alike.
//
// A payload starts with the registered CallbackDescriptor {function,
// context, second context}; the record's data follows at payload offset 24.
// Every callback returns a 32-bit answer, which the kernel hands back to the
// driver and user mode ignores.
#pragma once
#include <cstdint>
#include <cstring>

#include "DriverProtocol.h"

// Types 0 and 8: the 32 bytes at 24, then the words at 56, 64 (input block)
// and 72 (output block).
using PeriodCallback = uint32_t (*)(void* context, const uint8_t* period, uint64_t value, uint64_t inputBlock,
                                    uint64_t outputBlock);
// Type 1: the NotifyFlags word, the second and the third word.
using NotifyCallback = uint32_t (*)(void* context, uint32_t flags, uint32_t word2, uint32_t word3);
// Type 2: the uint64 at 24 and the words at 32 and 36.
using Shape2Callback = uint32_t (*)(void* context, uint64_t value, uint32_t word1, uint32_t word2);
// Types 3 and 9: the 32 position bytes at 24 (the sample position first);
// the last argument is always 0.
using PositionCallback = uint32_t (*)(void* context, const uint8_t* position, uint32_t zero);
// Type 4: the uint64 at 24, the bytes from 32 and the word at 116.
using Shape4Callback = uint32_t (*)(void* context, uint64_t value, const uint8_t* bytes, uint32_t word);

inline constexpr uint32_t kPayloadDataOffset = 24;
// Bytes of a payload that dispatch may read.
inline constexpr uint32_t kPayloadReadSize = 120;

namespace record_dispatch {

template <class T>
T At(const uint8_t* payload, uint32_t offset) {
  T value;
  std::memcpy(&value, payload + offset, sizeof value);
  return value;
}

template <class Fn>
Fn FunctionAt(const uint8_t* payload) {
  return reinterpret_cast<Fn>(static_cast<uintptr_t>(At<uint64_t>(payload, 0)));
}

}  // namespace record_dispatch

// Calls the callback for one record. False when the type calls nothing
// (types 5, 6, 7 and above 9) or the record names no function; *answer is
// then untouched. Inline: the kernel's audio periods come through here, one
// call deep, every few hundred microseconds.
inline bool DispatchRecord(uint32_t type, const uint8_t* payload, uint32_t* answer) {
  using record_dispatch::At;
  using record_dispatch::FunctionAt;
  if (!payload || At<uint64_t>(payload, 0) == 0) return false;
  auto* context = reinterpret_cast<void*>(static_cast<uintptr_t>(At<uint64_t>(payload, 8)));
  const uint8_t* data = payload + kPayloadDataOffset;
  uint32_t result = 0;
  switch (type) {
    case RecordPeriod:
    case RecordPeriod8:
      result = FunctionAt<PeriodCallback>(payload)(context, data, At<uint64_t>(payload, 56), At<uint64_t>(payload, 64),
                                                   At<uint64_t>(payload, 72));
      break;
    case RecordNotify:
      result = FunctionAt<NotifyCallback>(payload)(context, At<uint32_t>(payload, 24), At<uint32_t>(payload, 28),
                                                   At<uint32_t>(payload, 32));
      break;
    case RecordShape2:
      result = FunctionAt<Shape2Callback>(payload)(context, At<uint64_t>(payload, 24), At<uint32_t>(payload, 32),
                                                   At<uint32_t>(payload, 36));
      break;
    case RecordPosition:
    case RecordPosition9:
      result = FunctionAt<PositionCallback>(payload)(context, data, 0);
      break;
    case RecordShape4:
      result = FunctionAt<Shape4Callback>(payload)(context, At<uint64_t>(payload, 24), payload + 32,
                                                   At<uint32_t>(payload, 116));
      break;
    default:
      // Type 5 would call the descriptor's context word as code; no client
      // registers for it, so it is dropped with 6, 7 and the unknown types.
      return false;
  }
  if (answer) *answer = result;
  return true;
}

// A CallbackDescriptor function field for a callback of one of the types above.
template <class Fn>
uint64_t CallbackAddress(Fn fn) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(fn));
}
