/*
 * Opens a driver's device by name and passes control requests to it, after a probe during opening
 * has settled which of two sets of control codes they use.
 */
#include <cstdio>

#include "DriverSession.h"

DriverDevice::~DriverDevice() {
  if (IsOpen()) CloseHandle(handle_);
}

bool DriverDevice::Open(const char* name) {
  useIoctlCodes_ = 1;
  char path[MAX_PATH];
  std::snprintf(path, sizeof path, "\\\\.\\%s", name);
  handle_ = CreateFileA(path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!IsOpen()) {
    useIoctlCodes_ = 0;
    return false;
  }
  DriverRequest probe{};
  uint32_t answer = 0;
  DWORD returned = 0;
  // Sent with useIoctlCodes_ at 1; a failed call or a zero answer puts it to 0.
  bool answered = Control(CtlProbeCodes, &probe, sizeof probe, &answer, sizeof answer, &returned);
  useIoctlCodes_ = answered && answer != 0 ? 1 : 0;
  return true;
}

bool DriverDevice::Control(uint32_t request, void* in, uint32_t inSize, void* out, uint32_t outSize, DWORD* returned) {
  if (!IsOpen()) return false;
  return DeviceIoControl(handle_, ControlCode(request, useIoctlCodes_ != 0), in, inSize, out, outSize, returned,
                         nullptr) != FALSE;
}
