// The frame of the bus driver's command protocol: control requests, the
// status record, buffer references, callback descriptors, notification
// records and the shared session block.
//
// Everything here crosses to the bus driver (another process, or the kernel),
// so every layout is little-endian, packed and of fixed width.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Device name of the bus driver.
inline constexpr const char kBusDeviceName[] = "ZelqFWA64";

// API version the clients announce in the handshake.
inline constexpr uint32_t kApiVersion = 18;

// Control request numbers; see ControlCode for what goes out.
enum DriverControlRequest : uint32_t {
  CtlStartSession = 1,
  CtlEndSession = 2,  // kernel transport only
  CtlCallApi = 3,
  CtlAckRecord = 4,
  CtlGetKernelEntry = 5,  // kernel transport only
  CtlProbeCodes = 6,
  CtlQuerySession = 7,
};

// Composed form of request n: device type 0x22, function 0x800 + n,
// METHOD_NEITHER, FILE_ANY_ACCESS.
constexpr uint32_t ComposedControlCode(uint32_t request) { return 0x222003u + 4u * request; }
// Control code of request n in the form the driver takes.
constexpr uint32_t ControlCode(uint32_t request, bool composed) {
  return composed ? ComposedControlCode(request) : request;
}

// Argument of CtlStartSession from user mode (the kernel client sends 0xCCCC).
inline constexpr uint64_t kUserSessionMark = 0xBBBB;
inline constexpr uint64_t kKernelSessionMark = 0xCCCC;

// Status codes: 0 success, 1-26 driver errors (DriverErrorText).
inline constexpr int32_t kStatusSuccess = 0;
inline constexpr int32_t kStatusNoDevice = 15;            // also: the session cannot start
inline constexpr int32_t kStatusDriverTooOld = 19;        // refused handshake
inline constexpr int32_t kStatusDriverIncompatible = 20;  // refused handshake
inline constexpr int32_t kFirstDriverError = 1;
inline constexpr int32_t kLastDriverError = 26;

#pragma pack(push, 1)

// The caller's status record; its address opens every argument block.
struct ApiStatus {
  char driverFile[80];  // NUL-terminated when the driver is well behaved
  int32_t code;
};

// A buffer the driver writes (text or a 64-bit value) or, for one command,
// reads. Capacity counts bytes, the terminator of UTF-16 text included.
struct BufferRef {
  uint32_t capacity;
  uint64_t address;
};

// A client callback as registered and as handed back in every record.
struct CallbackDescriptor {
  uint64_t function;
  uint64_t context;   // first argument of the function
  uint64_t context2;  // sent as 0
};

// Input of every control request; only the first 20 bytes carry fields.
struct DriverRequest {
  uint64_t block;  // the session's SessionBlock
  uint32_t value;
  uint64_t argument;
  uint8_t unused[131];
};

// One notification record. Ring records carry their payload inline;
// records queued as asynchronous procedure calls point to it and keep their
// acknowledgement bytes at 124-126.
struct DriverRecord {
  uint64_t block;
  uint32_t type;
  uint64_t payloadAddress;
  uint8_t payload[131];
};

inline constexpr uint32_t kRingRecords = 1000;

// The block shared with the driver for the life of a session.
struct SessionBlock {
  uint64_t device;  // DriverDevice
  uint64_t thread;  // worker thread handle
  uint32_t reserved0;
  uint64_t apcRoutine;  // SessionApcRoutine
  uint64_t event;       // auto-reset event the driver sets after a ring write
  DriverRecord ring[kRingRecords];
  uint32_t writeIndex;  // written by the driver
  uint32_t readIndex;   // written by the worker
  uint64_t self;
  uint64_t session;  // owning ClientModeApiSession
  uint64_t reserved1;
};

#pragma pack(pop)

// Byte offsets inside a DriverRecord read only in some records.
inline constexpr size_t kRecordPayloadOffset = 20;
inline constexpr size_t kRecordAckWantedOffset = 124;
inline constexpr size_t kRecordAckWanted2Offset = 125;
inline constexpr size_t kRecordInUseOffset = 126;
inline constexpr size_t kRecordCookieOffset = 127;  // CtlQuerySession answer buffer

static_assert(sizeof(ApiStatus) == 84 && offsetof(ApiStatus, code) == 80);
static_assert(sizeof(BufferRef) == 12 && offsetof(BufferRef, address) == 4);
static_assert(sizeof(CallbackDescriptor) == 24 && offsetof(CallbackDescriptor, context) == 8 &&
              offsetof(CallbackDescriptor, context2) == 16);
static_assert(sizeof(DriverRequest) == 151 && offsetof(DriverRequest, value) == 8 &&
              offsetof(DriverRequest, argument) == 12 && offsetof(DriverRequest, unused) == 20);
static_assert(sizeof(DriverRecord) == 151 && offsetof(DriverRecord, type) == 8 &&
              offsetof(DriverRecord, payloadAddress) == 12 && offsetof(DriverRecord, payload) == kRecordPayloadOffset);
static_assert(kRecordCookieOffset + 8 <= sizeof(DriverRecord));
static_assert(sizeof(SessionBlock) == 151068);
static_assert(offsetof(SessionBlock, thread) == 8 && offsetof(SessionBlock, reserved0) == 16 &&
              offsetof(SessionBlock, apcRoutine) == 20 && offsetof(SessionBlock, event) == 28 &&
              offsetof(SessionBlock, ring) == 36 && offsetof(SessionBlock, writeIndex) == 151036 &&
              offsetof(SessionBlock, readIndex) == 151040 && offsetof(SessionBlock, self) == 151044 &&
              offsetof(SessionBlock, session) == 151052 && offsetof(SessionBlock, reserved1) == 151060);

// The kernel transport. A kernel driver gets the bus driver's call entry
// from the control device's code 5 (device type 0, function 1,
// METHOD_IN_DIRECT, FILE_ANY_ACCESS) as 8 output bytes, and then calls it
// directly; the bus driver delivers records by calling the routine the
// driver put at byte 8 of its session block.
inline constexpr const char16_t kKernelBusLinkName[] = u"\\DosDevices\\ZELQFWA64";
inline constexpr uint32_t kKernelEntryControlCode = 5;
inline constexpr size_t kKernelEntryOffset = 0;
inline constexpr size_t kKernelRoutineOffset = 8;
// (block, request, value, argument, 0) -> the request's 32-bit answer.
using KernelBusEntry = uint32_t (*)(void* block, uint32_t request, uint64_t value, uint64_t argument, uint64_t zero);
// (block, record type, payload) -> the callback's answer, handed back to the bus driver.
using KernelRecordRoutine = uint32_t (*)(void* block, uint32_t type, const uint8_t* payload);
static_assert(kKernelEntryOffset == offsetof(SessionBlock, device) &&
              kKernelRoutineOffset == offsetof(SessionBlock, thread));

// Record types (the payload starts with the registered CallbackDescriptor).
enum DriverRecordType : uint32_t {
  RecordPeriod = 0,
  RecordNotify = 1,
  RecordShape2 = 2,
  RecordPosition = 3,
  RecordShape4 = 4,
  RecordShape5 = 5,
  RecordPeriod8 = 8,
  RecordPosition9 = 9,
};

// First word of a RecordNotify.
enum NotifyFlags : uint32_t {
  NotifyOffline = 0x08,
  NotifyDevicesChanged = 0x10,
  NotifyChanged20 = 0x20,
  NotifyPedalKey = 0x40,
  NotifyChanged100 = 0x100,
  NotifyChanged200 = 0x200,
  NotifyChanged400 = 0x400,
  NotifyChanged800 = 0x800,
};

// The driver file of a status record, bounded by its 80 bytes even when the
// driver left it unterminated.
std::string_view DriverFileOf(const ApiStatus& status);
// Writes a code the client itself decided and empties the driver file.
void SetClientStatus(ApiStatus* status, int32_t code);
