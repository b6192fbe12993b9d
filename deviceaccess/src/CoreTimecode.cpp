// The timecode and clock commands of FWCoreDevice.
#include <algorithm>

#include "ApiRequests.h"
#include "CFString.h"
#include "DriverFlags.h"
#include "DriverText.h"
#include "HardwarePnPListener.h"
#include "I_FWCoreIO.h"

namespace {

// Port names: a whole CFString's worth of UTF-16 with its terminator, all of
// whose bytes the driver may fill, so that 255 characters arrive whole.
constexpr size_t kPortNameUnits = CFString::kMaxChars + 1;

constexpr uint32_t kOfflineSampleRate = 44100;

// Keeps the bit pattern, so a negative value reaches the driver as a large unsigned one: -1
// becomes 0xFFFFFFFF.
uint32_t U(int32_t value) { return static_cast<uint32_t>(value); }

// Runs a name query into a caller's buffer: the driver is given at most 128
// bytes of a local buffer and the text reaches the caller cut to its
// capacity and terminated. Answers the command's answer.
template <class Send>
uint32_t NameIntoBuffer(char* text, int32_t capacity, Send&& send) {
  // Zeroed so that a query that writes nothing yields an empty text, and so that units beyond the
  // driver's share end the name.
  char16_t local[FWCoreDevice::kNameBufferUnits] = {};
  // The caller's capacity in characters is passed on as a count of bytes, two to a UTF-16 unit: a
  // capacity of 32 lets the driver write 16 units. A negative capacity becomes 0.
  const uint32_t bytes = static_cast<uint32_t>(std::clamp<int32_t>(capacity, 0, FWCoreDevice::kNameBufferUnits));
  BufferRef ref{bytes, ApiAddress(local)};
  const uint32_t answer = send(&ref);
  // Without a usable buffer the command has still run and its answer is returned.
  if (text && capacity > 0)
    NarrowDriverText(local, FWCoreDevice::kNameBufferUnits, text, static_cast<size_t>(capacity));
  return answer;
}

// Runs a port name query and puts the name into handle, in place of the
// string it held.
template <class Send>
void NameIntoString(CFString*& handle, Send&& send) {
  char16_t local[kPortNameUnits] = {};
  // The full size in bytes, so the driver may leave no terminator; the narrowing below is
  // therefore given the unit count.
  BufferRef ref{static_cast<uint32_t>(sizeof local), ApiAddress(local)};
  send(&ref);
  char narrow[kPortNameUnits];
  NarrowDriverText(local, kPortNameUnits, narrow, sizeof narrow);
  // Runs whatever the query answered: if the driver wrote nothing, the handle ends up with an
  // empty string.
  CFString::Assign(handle, narrow);
}

}  // namespace

// Offline this reports 44100 rather than 0, unlike the other numeric queries here.
uint32_t FWCoreDevice::GetSampleRate() {
  if (IsDeviceOffline()) return kOfflineSampleRate;
  return CNSL_CALL(GetSampleRate);
}

// The index is not range-checked here, and 0 is also the offline result, so a caller cannot tell
// the two cases apart by the value alone.
uint32_t FWCoreDevice::GetClockSourceId(int32_t index) {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetClockSourceId, U(index));
}

// Offline the caller's buffer is left untouched, not emptied, so it should hold a valid string
// beforehand.
void FWCoreDevice::GetClockSourceName(uint32_t id, char* text, int32_t capacity) {
  if (IsDeviceOffline()) return;
  NameIntoBuffer(text, capacity, [&](BufferRef* ref) {
    CNSL_CALL(GetClockSourceName, id, ref);
    // NameIntoBuffer needs some answer to pass back; this one is dropped.
    return 0u;
  });
}

uint32_t FWCoreDevice::GetClockSource() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetClockSource);
}

void FWCoreDevice::SetClockSource(uint32_t id) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetClockSource, id);
}

uint32_t FWCoreDevice::GetReaderState() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetReaderState);
}

// The client id goes along with the request, as it does in SetFrameRate, so the driver can tell
// which client is asking.
void FWCoreDevice::SetFrameRateControl(bool on) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetFrameRateControl, CoreClientId(), on ? 1u : 0u);
}

// The result tells whether the driver's answer was non-zero. The text is rewritten either way when
// online, but stays as it was when offline.
bool FWCoreDevice::GetFrameRateOwner(char* text, int32_t capacity) {
  if (IsDeviceOffline()) return false;
  return NameIntoBuffer(text, capacity, [&](BufferRef* ref) { return CNSL_CALL(GetFrameRateOwner, ref); }) != 0;
}

void FWCoreDevice::SetFrameRate(int32_t rateIndex, int32_t formatIndex) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetFrameRate, CoreClientId(), U(rateIndex), U(formatIndex));
}

uint32_t FWCoreDevice::GetFrameRate() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetFrameRate);
}

uint32_t FWCoreDevice::GetFrameCountFormat() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetFrameCountFormat);
}

// Both times travel in one command, so a caller that changes one must supply the other as well.
void FWCoreDevice::SetFreewheel(uint32_t addressTime, uint32_t clockTime) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetFreewheel, addressTime, clockTime);
}

uint32_t FWCoreDevice::GetFreewheelAddress() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetFreewheelAddress);
}

uint32_t FWCoreDevice::GetFreewheelClock() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetFreewheelClock);
}

void FWCoreDevice::SetGeneratorMode(int32_t mode) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetGeneratorMode, U(mode));
}

uint32_t FWCoreDevice::GetGeneratorMode() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetGeneratorMode);
}

// The 64-bit start is sent as two words, high half first: 0x0000000100000002 goes out as 1, then
// 2. Swapping them would shift the start by whole multiples of 2^32.
void FWCoreDevice::StartGenerator(uint64_t start) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(StartGenerator, static_cast<uint32_t>(start >> 32), static_cast<uint32_t>(start));
}

void FWCoreDevice::StopGenerator() {
  if (IsDeviceOffline()) return;
  CNSL_CALL(StopGenerator);
}

bool FWCoreDevice::IsGeneratorRunning() {
  if (IsDeviceOffline()) return false;
  return CNSL_CALL(IsGeneratorRunning) != 0;
}

uint32_t FWCoreDevice::GetGeneratorPosition() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetGeneratorPosition);
}

uint32_t FWCoreDevice::GetSmpteSource() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetSmpteSource);
}

void FWCoreDevice::SetSmpteSource(uint32_t id) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetSmpteSource, id);
}

// Offline the handle keeps the string it held; online that string is replaced.
void FWCoreDevice::GetSmpteSourceName(uint32_t id, CFString*& handle) {
  if (IsDeviceOffline()) return;
  NameIntoString(handle, [&](BufferRef* ref) { CNSL_CALL(GetSmpteSourceName, id, ref); });
}

// The source list is asked of the driver whatever the offline bit says.
uint32_t FWCoreDevice::GetSmpteSourceId(int32_t index) { return CNSL_CALL(GetSmpteSourceId, U(index)); }

uint32_t FWCoreDevice::GetGeneratorDestination() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetGeneratorDestination);
}

void FWCoreDevice::SetGeneratorDestination(uint32_t id) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetGeneratorDestination, id);
}

// hasLevel is both input and output: its value is sent with the query and overwritten with what
// the driver leaves there. Offline, neither it nor the handle changes.
void FWCoreDevice::GetGeneratorDestinationName(uint32_t id, int32_t* hasLevel, CFString*& handle) {
  if (IsDeviceOffline()) return;
  // A local copy lets the query run for callers that pass null; they send 0 and the returned level
  // is dropped.
  uint32_t level = hasLevel ? static_cast<uint32_t>(*hasLevel) : 0;
  NameIntoString(handle, [&](BufferRef* ref) { CNSL_CALL(GetGeneratorDestinationName, id, &level, ref); });
  if (hasLevel) *hasLevel = static_cast<int32_t>(level);
}

// Unlike GetSmpteSourceId, this answers 0 offline without asking the driver.
uint32_t FWCoreDevice::GetGeneratorDestinationId(int32_t index) {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetGeneratorDestinationId, U(index));
}

void FWCoreDevice::SetGeneratorLevel(int32_t level) {
  if (IsDeviceOffline()) return;
  CNSL_CALL(SetGeneratorLevel, U(level));
}

uint32_t FWCoreDevice::GetGeneratorLevel() {
  if (IsDeviceOffline()) return 0;
  return CNSL_CALL(GetGeneratorLevel);
}

// Makes no offline check of its own; the result is whatever PositionSamples gives.
uint64_t FWCoreDevice::GetPositionSamples() { return PositionSamples(); }
