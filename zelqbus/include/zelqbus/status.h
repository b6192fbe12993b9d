// What a command of the simulated driver answers besides its result: the
// driver's error code (0 = success) and the name of the driver source file
// that reports it, as a real driver fills the caller's status record.
#pragma once
#include <cstdint>

namespace zelqbus {

// The driver error codes the stand-in raises; the rest of 1-26 only come
// from injected faults.
enum class Code : int32_t {
  kOk = 0,
  kInUse = 1,
  kUnknownClient = 3,
  kNoDevice = 4,
  kWrongOrder = 6,
  kBadSampleRate = 10,
  kBadParameter = 11,
  kNeedsMemory = 13,
  kNoDevices = 15,
  kDriverTooOld = 19,
  kNotCompatible = 20,
  kBusyWithAudio = 22,
};

// Driver source files named in failures, one per area of the driver.
namespace file {
inline constexpr const char* kClients = "zqclient.c";
inline constexpr const char* kDevices = "zqdevice.c";
inline constexpr const char* kClock = "zqclock.c";
inline constexpr const char* kMixer = "zqmixer.c";
inline constexpr const char* kTimecode = "zqsmpte.c";
inline constexpr const char* kPedal = "zqpedal.c";
inline constexpr const char* kSetup = "zqsetup.c";
inline constexpr const char* kTransport = "zqioctl.c";  // the caller's memory could not be reached
}  // namespace file

struct Status {
  int32_t code = 0;
  const char* file = "";

  static Status Ok() { return {}; }
  static Status Error(Code c, const char* where) { return {static_cast<int32_t>(c), where}; }
  bool ok() const { return code == 0; }
};

}  // namespace zelqbus
