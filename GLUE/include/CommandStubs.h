// The audio setup program's command stubs: one per opcode 3-177, named like
// the command (stubs::GetDeviceModel sends 4), generated from the command
// table and sent through the driver session's CallApi. The pedal service
// uses the same stubs.
//
// A stub takes the caller's ApiStatus address, then the command's fields in
// block order; it answers the driver's 32-bit result, or nothing for a
// command without one.
#pragma once
#include "ApiCommands.h"
#include "DriverSession.h"

namespace stubs {

// Where every stub hands its block.
inline uint32_t SendCommand(uint32_t opcode, void* block, uint32_t size) { return CallApi(opcode, block, size); }

#define ZELQ_SETUP_STUB(...) ZELQ_API_REQUEST_FUNCTION(SendCommand, __VA_ARGS__)
ZELQ_API_COMMANDS(ZELQ_SETUP_STUB)
#undef ZELQ_SETUP_STUB

}  // namespace stubs
