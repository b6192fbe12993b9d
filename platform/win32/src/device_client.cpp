#include "device_internal.h"
#include "win32/errors.h"

namespace zelq {

// Devices served by another process are reached over a socket; until that
// transport is in place, only in-process providers exist.
std::unique_ptr<DeviceConnection> OpenServedDevice(const std::string&, uint32_t* error) {
  *error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

}  // namespace zelq
