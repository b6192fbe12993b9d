// The engine's request path as a program reaches it: the requests an input
// makes, on a device handle of their own.
#pragma once
#include <cstring>

#include "request_script.h"
#include "win32/devio.h"
#include "win32/files.h"
#include "win32/synch.h"

namespace zelqbus::fuzz {

// Makes the input's requests on a handle of its own, `block` (cleared first)
// being its session block, and closes the handle. False when the device
// cannot be opened.
inline bool MakeRequests(SessionBlock* block, const uint8_t* data, size_t size) {
  std::memset(block, 0, sizeof *block);
  block->self = reinterpret_cast<uintptr_t>(block);
  HANDLE device = CreateFileA("\\\\.\\ZelqFWA64", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  zelq::fuzz::Input in(data, size);
  RequestScript script(block->self);
  Request r;
  while (script.Next(in, &r)) {
    DriverRequest fields{};
    fields.block = r.block;
    fields.value = r.value;
    fields.argument = r.argument;
    const uint32_t code = r.code ? r.code : ControlCode(r.request, (r.value & 0x80000000u) == 0);
    uint8_t answer[8] = {};
    DWORD returned = 0;
    DeviceIoControl(device, code, &fields, sizeof fields - (r.outSize == 0 ? 140 : 0), answer, r.outSize, &returned,
                    nullptr);
  }
  CloseHandle(device);
  return true;
}

}  // namespace zelqbus::fuzz
