// The two failures the skinned programs show to the user, both thrown by
// value: CnslError, an application failure, and CnslException, a driver
// status other than success together with the call site that received it.
#pragma once
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "DriverProtocol.h"

// Codes of CnslError.
enum CnslErrors : int32_t {
  kCnslUnknown = 0,  // an unexpected exception wrapped for display; shows nothing
  kCnslNoDevice = 1,
  kCnslFileFailed = 2,
  kCnslVersionMismatch = 4,
  kCnslIncompatibleModel = 5,
};

class CnslError {
 public:
  // file must outlive the error (a source file name literal).
  CnslError(const char* file, int32_t line, int32_t code) : file(file), line(line), code(code) {}

  const char* file;
  int32_t line;
  int32_t code;
};

// The record of one command call site: the status the driver fills (code 0
// until it reports an error), the calling source file and line. Its status is
// what the call passes as the first field of the argument block.
class CnslException {
 public:
  // file must outlive the record (a source file name literal).
  CnslException(const char* file, int32_t line);

  ApiStatus* Status() { return &status; }
  int32_t Code() const { return status.code; }
  // The driver's source file, bounded by its 80 bytes.
  std::string_view DriverFile() const { return DriverFileOf(status); }

  ApiStatus status;
  const char* file;
  int32_t line;
};

// Throws a copy of the record when its status code is nonzero.
void ThrowIfDriverError(const CnslException& site);

// The base name of the current source file, for call-site records.
#define ZELQ_SOURCE_FILE __FILE_NAME__

// Sends one command through its request function from a call-site record at
// this line and throws the driver's error; yields the command's answer when
// it has one. Arguments follow the status address:
//   uint32_t n = CNSL_CALL(GetMixInputCount, device);
#define CNSL_CALL(Request, ...)                              \
  CnslCallChecked(CnslException(ZELQ_SOURCE_FILE, __LINE__), \
                  [&](ApiStatus* cnslStatus_) { return ::Request(cnslStatus_ __VA_OPT__(, ) __VA_ARGS__); })

// Site is the program's call-site record (CnslException, or another with a
// Status() and a ThrowIfDriverError overload).
template <class Site, class Send>
auto CnslCallChecked(Site site, Send&& send) {
  if constexpr (std::is_void_v<decltype(send(site.Status()))>) {
    send(site.Status());
    ThrowIfDriverError(site);
  } else {
    auto answer = send(site.Status());
    ThrowIfDriverError(site);
    return answer;
  }
}
