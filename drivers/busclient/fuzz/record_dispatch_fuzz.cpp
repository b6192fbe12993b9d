// Records as the bus driver hands them to a kernel driver's session: any
// type, any payload. A callback of each shape is registered as its kind;
// with bit 7 of the payload's byte 1 set the payload names the one
// registered for the record's type, or with bit 6 set too the one for the
// type in byte 2, and the callback reads everything it is given. Any other
// address, and a callback of another kind, must call nothing.
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "RecordDispatch.h"
#include "busclient/kernel_session.h"
#include "fuzz_support.h"

namespace {

volatile uint64_t g_sink;

void Touch(const uint8_t* bytes, size_t size) {
  uint64_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += bytes[i];
  g_sink = sum;
}

uint32_t OnPeriod(void*, const uint8_t* period, uint64_t, uint64_t, uint64_t) {
  Touch(period, 32);
  return 2;
}
uint32_t OnPosition(void*, const uint8_t* position, uint32_t) {
  Touch(position, 32);
  return 3;
}
uint32_t OnShape4(void*, uint64_t, const uint8_t* bytes, uint32_t) {
  Touch(bytes, 84);
  return 4;
}

uint32_t OnNotify(void*, uint32_t, uint32_t, uint32_t) { return 5; }
uint32_t OnShape2(void*, uint64_t, uint32_t, uint32_t) { return 6; }

// By record type, 0 to 9.
const CallbackDescriptor kRegistered[] = {
    {CallbackAddress(&OnPeriod), 0x1000, 0}, {CallbackAddress(&OnNotify), 0x1001, 0},
    {CallbackAddress(&OnShape2), 0x1002, 0}, {CallbackAddress(&OnPosition), 0x1003, 0},
    {CallbackAddress(&OnShape4), 0x1004, 0}, {CallbackAddress(&OnNotify), 0x1005, 0},
    {CallbackAddress(&OnNotify), 0x1006, 0}, {CallbackAddress(&OnNotify), 0x1007, 0},
    {CallbackAddress(&OnPeriod), 0x1008, 0}, {CallbackAddress(&OnPosition), 0x1009, 0},
};

busclient::KernelModeApiSession* g_session;
std::vector<UCHAR>* g_block;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::fuzz::ScratchRoot();
  g_session = new busclient::Audio_KernelModeApiSession;
  if (!g_session) abort();
  // Types 5 to 7 call nothing; their callbacks are notification callbacks.
  for (ULONG type = 0; type < std::size(kRegistered); ++type)
    g_session->Remember(kRegistered[type], busclient::KindOfRecord(type).value_or(busclient::CallbackKind::Notify));
  g_block = new std::vector<UCHAR>(busclient::kSessionBlockSize);
  const uint64_t owner = reinterpret_cast<uintptr_t>(g_session);
  std::memcpy(g_block->data() + busclient::kSessionOwnerOffset, &owner, sizeof owner);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t type;
  std::memcpy(&type, data, sizeof type);
  // The payload exactly as large as a record's, so a read past it is seen.
  auto payload = std::make_unique<UCHAR[]>(sizeof(DriverRecord::payload));
  std::memset(payload.get(), 0, sizeof(DriverRecord::payload));
  std::memcpy(payload.get(), data + 4, std::min(size - 4, sizeof(DriverRecord::payload)));
  type %= 12;
  if (payload[1] & 0x80) {
    const uint32_t named = (payload[1] & 0x40) ? payload[2] % 10 : type;
    if (named < 10) std::memcpy(payload.get(), &kRegistered[named], 16);
  }
  busclient::KernelModeApiSession::SessionKernelRoutine(g_block->data(), type, payload.get());
  return 0;
}
