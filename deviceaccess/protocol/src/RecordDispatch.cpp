/*
 * Turns a raw driver record into a call of the client callback it names. The payload carries the
 * function address at offset 0 and the context at offset 8; the record type selects the signature
 * and the offsets of the remaining arguments.
 */
#include "RecordDispatch.h"

#include <cstring>

#include "DriverProtocol.h"

namespace {

// Copies the bytes out, so the offset need not be aligned for T.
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

}  // namespace

// Returns false, leaving answer untouched, for a null payload, a zero function address or an
// undispatched type. No length is passed: the caller must supply every byte the type reads, up to
// offset 120 for RecordShape4.
bool DispatchRecord(uint32_t type, const uint8_t* payload, uint32_t* answer) {
  if (!payload || At<uint64_t>(payload, 0) == 0) return false;
  auto* context = reinterpret_cast<void*>(static_cast<uintptr_t>(At<uint64_t>(payload, 8)));
  const uint8_t* data = payload + kPayloadDataOffset;
  uint32_t result = 0;
  switch (type) {
    case RecordPeriod:
    case RecordPeriod8:
      result = FunctionAt<PeriodCallback>(payload)(context, data, At<uint64_t>(payload, 56),
                                                   At<uint64_t>(payload, 64), At<uint64_t>(payload, 72));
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
  // The callback has already run by now; a null answer only discards its result.
  if (answer) *answer = result;
  return true;
}
