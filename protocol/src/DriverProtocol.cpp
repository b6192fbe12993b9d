/*
 * Bounds the reading of a status record's text and fills records locally.
 */
#include "DriverProtocol.h"

#include <cstring>

std::string_view DriverFileOf(const ApiStatus& status) {
  const char* end = static_cast<const char*>(std::memchr(status.driverFile, 0, sizeof status.driverFile));
  return {status.driverFile, end ? static_cast<size_t>(end - status.driverFile) : sizeof status.driverFile};
}

void SetClientStatus(ApiStatus* status, int32_t code) {
  if (!status) return;
  status->code = code;
  // DriverFileOf then yields length 0; the other 79 bytes keep their contents.
  status->driverFile[0] = 0;
}
